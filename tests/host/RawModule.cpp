/*
 * Loads a VST3 bundle's Linux library from Contents/x86_64-linux, calls ModuleEntry and takes the
 * plug-in factory. The destructor releases the factory, calls ModuleExit and unloads the library,
 * in reverse order.
 */
#include "RawModule.h"

#include <dlfcn.h>

namespace rawhost
{
using namespace Steinberg;

Module::Module (const juce::File& bundle)
{
    const auto so =
        bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    handle = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    exitFunction = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit"));

    // The factory is taken only when all three entry points exist and ModuleEntry succeeds. Only
    // then is entered set, and it makes the destructor call ModuleExit.
    if (entry != nullptr && getFactory != nullptr && exitFunction != nullptr && entry (handle))
    {
        entered = true;
        factory = getFactory();
    }
}

Module::~Module()
{
    if (factory != nullptr)
        factory->release();

    if (entered)
        exitFunction();

    if (handle != nullptr)
        dlclose (handle);
}
} // namespace rawhost
