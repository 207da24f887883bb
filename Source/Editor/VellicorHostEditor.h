#pragma once

#include "Editor/HeaderComponent.h"
#include "Editor/HumanizePanel.h"
#include "Editor/InstrumentPanel.h"
#include "Editor/MonitorPanel.h"
#include "Editor/PhrasePanel.h"
#include "Processor/VellicorHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellicor
{
/** The plug-in's window: the header with the process-wide enable switch at its right, and the four
    tabs below. Every open editor polls the switch's flag, so a click in one window shows in all. */
class VellicorHostEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VellicorHostEditor (VellicorHostProcessor& processorToUse);
    ~VellicorHostEditor() override;

    void resized() override;

    static constexpr int defaultWidth = 960;
    static constexpr int defaultHeight = 696;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 560;
    static constexpr int maximumWidth = 2200;
    static constexpr int maximumHeight = 1600;
    static constexpr int headerHeight = 56;
    static constexpr int tickIntervalMs = 250;

private:
    friend class EditorTestAccess;

    void timerCallback() override;
    void updateEnableButton();
    void toggleGlobalDisabled();

    HeaderComponent header;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    PhrasePanel phrasePanel;
    HumanizePanel humanizePanel;
    InstrumentPanel instrumentPanel;
    MonitorPanel monitorPanel;
    juce::TextButton enableButton;
    // Shows the controls' tooltips inside this window.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellicorHostEditor)
};
} // namespace vellicor
