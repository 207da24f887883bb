#pragma once

#include "Editor/InstrumentPanel.h"

#include <functional>

namespace vellicor
{
/** A desktop window with a hosted plug-in's own editor, or the framework's generic editor when the
    plug-in has none. The rack's slot owns the instance; the Instrument tab owns the window and closes it
    before the instance can go. */
class InstrumentPanel::PluginWindow : public juce::DocumentWindow
{
public:
    static constexpr juce::uint32 backgroundColour = 0xFF14171C;
    static constexpr int minimumWidth = 300;
    static constexpr int minimumHeight = 200;

    /** onClose is called with this window when the user presses its close button; it may delete the window. */
    PluginWindow (juce::AudioPluginInstance& instance, std::function<void (PluginWindow*)> onClose);
    ~PluginWindow() override;

    juce::AudioPluginInstance& getInstance() const noexcept { return instance; }

    void closeButtonPressed() override;

private:
    juce::AudioPluginInstance& instance;
    std::function<void (PluginWindow*)> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
} // namespace vellicor
