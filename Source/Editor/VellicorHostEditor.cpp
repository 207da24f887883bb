/*
 * Builds the plug-in's editor: a header strip, four tabbed panels and a global enable switch. The
 * switch shows the atomic globalDisabled flag, which a timer re-reads so the button follows
 * changes made elsewhere, and clicking it flips that flag. resized places the header on top,
 * centres the switch in the header's right-hand area and gives the rest to the tabs.
 */
#include "Editor/VellicorHostEditor.h"

#include <algorithm>

namespace vellicor
{
namespace
{
constexpr juce::uint32 tabColour = 0xFF14171C;
constexpr juce::uint32 tabBarColour = 0xFF10141A;
constexpr juce::uint32 enabledColour = 0xFF2E8B40;
constexpr juce::uint32 disabledColour = 0xFFB03030;
constexpr int buttonWidth = 108;
constexpr int buttonHeight = 26;
} // namespace

VellicorHostEditor::VellicorHostEditor (VellicorHostProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse)
    , phrasePanel (processorToUse)
    , humanizePanel (processorToUse)
    , instrumentPanel (processorToUse)
    , monitorPanel (processorToUse)
{
    addAndMakeVisible (header);

    // The editor owns the panels; the tabbed component only shows them.
    tabs.addTab ("Phrase", juce::Colour (tabColour), &phrasePanel, false);
    tabs.addTab ("Notes", juce::Colour (tabColour), &humanizePanel, false);
    tabs.addTab ("Instrument", juce::Colour (tabColour), &instrumentPanel, false);
    tabs.addTab ("Monitor", juce::Colour (tabColour), &monitorPanel, false);
    // Opens on the Notes tab, index 1.
    tabs.setCurrentTabIndex (1);
    tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (tabBarColour));
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (tabs);

    enableButton.setTooltip (
        "Enable/disable the vellicor in EVERY instance in this session: disabled, MIDI passes "
        "straight through while instruments and inserts keep running. Not saved with the project.");
    enableButton.onClick = [this] { toggleGlobalDisabled(); };
    addAndMakeVisible (enableButton);

    updateEnableButton();
    // The flag may change without this editor doing anything, so it is polled rather than
    // observed.
    startTimer (tickIntervalMs);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (defaultWidth, defaultHeight);
}

VellicorHostEditor::~VellicorHostEditor() = default;

void VellicorHostEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The header height is capped at the window height, so the tabs never get a negative height.
    const auto headerH = std::min (h, headerHeight);

    header.setBounds (0, 0, w, headerH);

    // Capped the same way, so on a narrow window the switch area starts at x 0, never left of it.
    const auto switchWidth = std::min (w, HeaderComponent::switchAreaWidth);
    const juce::Rectangle<int> switchArea (w - switchWidth, 0, switchWidth, headerH);
    // The button keeps its fixed size, centred in the switch area.
    enableButton.setBounds (switchArea.withSizeKeepingCentre (buttonWidth, buttonHeight));

    tabs.setBounds (0, headerH, w, h - headerH);
}

void VellicorHostEditor::timerCallback()
{
    updateEnableButton();
}

void VellicorHostEditor::updateEnableButton()
{
    // Other instances may write the flag at any time; each poll takes its current value.
    const auto disabled = globalDisabled.load();
    const juce::String text (disabled ? "Disabled" : "Enabled");

    // Four polls a second: one that finds no change repaints nothing.
    if (enableButton.getButtonText() != text)
        enableButton.setButtonText (text);

    enableButton.setColour (juce::TextButton::buttonColourId, juce::Colour (disabled ? disabledColour : enabledColour));
    enableButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
}

void VellicorHostEditor::toggleGlobalDisabled()
{
    // Only the message thread writes the flag, so reading it first and storing the negation is sound.
    globalDisabled.store (! globalDisabled.load());
    updateEnableButton();
}
} // namespace vellicor
