#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace rawhost
{
/** dlopen, ModuleEntry and the factory; the destructor undoes them in reverse order. */
class Module
{
public:
    explicit Module (const juce::File& bundle);
    ~Module();

    Steinberg::IPluginFactory* factory = nullptr;

private:
    using ExitFunction = bool (*)();
    void* handle = nullptr;
    ExitFunction exitFunction = nullptr;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (Module)
};
} // namespace rawhost
