/*
 * Builds the editor's instrument tab and switches it between three modes: the strips with the
 * master row, the plug-in picker, and the plug-in list. Each switch sets the mode, lays the
 * children out for it in resized, then sets their visibility in updateMode. Loads go through the
 * rack asynchronously, and their callback is guarded against the panel being deleted first. Rack
 * change notifications close every editor window and refresh the strips, and a timer refreshes the
 * strips while they are visible.
 */
#include "Editor/InstrumentPanel.h"

#include "Common/Constants.h"
#include "Common/ParameterIds.h"
#include "Editor/JucePort.h"
#include "Editor/PluginPicker.h"
#include "Editor/PluginWindow.h"
#include "Editor/SlotStrip.h"

#include <algorithm>

namespace vellicor
{
namespace
{
// Layout sizes in pixels: the inset area loses the master row or button row from its bottom, and
// the dialog title from its top.
constexpr int contentInset = 12;
constexpr int masterRowHeight = 34;
constexpr int masterLabelWidth = 70;
constexpr int manageButtonWidth = 150;
constexpr int manageButtonInset = 3;
constexpr int multicoreWidth = 104;
constexpr int rowGap = 12;
constexpr int stripsGap = 8;
constexpr int titleHeight = 26;
constexpr int titleGap = 6;
constexpr int buttonRowHeight = 32;
constexpr int buttonRowGap = 8;
constexpr int loadButtonWidth = 150;
constexpr int loadButtonGap = 8;
constexpr int cancelButtonWidth = 100;
constexpr int statusGap = 12;
// juce::Colour reads this as ARGB, so the status text is white drawn partly transparent.
constexpr juce::uint32 statusColour = 0x99FFFFFF;

// Horizontal slider with an editable 62 by 20 text box on its right, showing values with a " dB"
// suffix.
void setUpVolumeSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 20);
    slider.setTextValueSuffix (" dB");
}
} // namespace

InstrumentPanel::InstrumentPanel (VellicorHostProcessor& processorToUse)
    : processor (processorToUse)
{
    auto& rack = processor.rack;

    // Each strip is given this panel and its own slot index, and sits in stripContainer rather
    // than directly in the panel.
    for (int i = 0; i < numSlots; ++i)
    {
        strips.push_back (std::make_unique<SlotStrip> (*this, i));
        stripContainer.addAndMakeVisible (*strips.back());
    }

    // false keeps ownership with the panel, since stripContainer is a member and must not be
    // deleted by the viewport; only the vertical scroll bar is allowed.
    stripViewport.setViewedComponent (&stripContainer, false);
    stripViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (stripViewport);

    masterLabel.setText ("Master", juce::dontSendNotification);
    masterLabel.setFont (jucePort::font (14.0f, juce::Font::bold));
    addAndMakeVisible (masterLabel);

    setUpVolumeSlider (masterSlider);
    addAndMakeVisible (masterSlider);
    // The attachment keeps the slider and the masterVol parameter in step in both directions for
    // as long as it lives.
    masterAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, parameterIds::masterVol, masterSlider);

    multicoreToggle.setTooltip ("Render the occupied slots in parallel on several CPU cores. Turn off only if a "
                                "hosted plugin misbehaves.");
    multicoreAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.parameters, parameterIds::multicore, multicoreToggle);
    addAndMakeVisible (multicoreToggle);

    manageButton.onClick = [this] { showPluginList(); };
    addAndMakeVisible (manageButton);

    // Scans run on the component's own thread (one, since asynchronous plug-ins are allowed), each file in
    // a scanner process of its own, so the message thread never waits for a plug-in.
    pluginListComponent = std::make_unique<juce::PluginListComponent> (
        rack.formatManager(), rack.knownPlugins(), rack.getDeadMansPedalFile(), &rack.settings(), true);
    // Added hidden; updateMode makes it visible only in managePlugins mode, as it does with the
    // picker below.
    addChildComponent (*pluginListComponent);

    picker = std::make_unique<PluginPicker> (rack.knownPlugins());
    picker->onChoose = [this] (const juce::PluginDescription& d) { loadDescription (d); };
    addChildComponent (*picker);

    titleLabel.setFont (jucePort::font (14.0f, juce::Font::bold));
    addChildComponent (titleLabel);

    loadButton.onClick = [this] { loadSelected(); };
    cancelButton.onClick = [this] { showStrips(); };
    addChildComponent (loadButton);
    addChildComponent (cancelButton);

    statusLabel.setFont (jucePort::font (12.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (statusColour));
    addChildComponent (statusLabel);

    // Registered before the first updateMode; the destructor removes it again.
    rack.addChangeListener (this);
    updateMode();
    startTimer (refreshIntervalMs);
}

InstrumentPanel::~InstrumentPanel()
{
    // Deregistering first means no rack notification can arrive while the windows are being torn
    // down.
    processor.rack.removeChangeListener (this);
    closeAllEditorWindows();
}

void InstrumentPanel::showPicker (int slotIndex, InstrumentRack::PluginRole role)
{
    targetSlot = slotIndex;
    targetRole = role;
    mode = Mode::picker;

    // Any role other than insert is called an instrument; the slot number shown is one-based, so
    // index 0 reads "slot 1".
    const juce::String what (role == InstrumentRack::PluginRole::insert ? "an insert FX" : "an instrument");
    titleLabel.setText ("Choose " + what + " for slot " + juce::String (slotIndex + 1), juce::dontSendNotification);
    loadButton.setVisible (true);
    statusLabel.setText ({}, juce::dontSendNotification);

    // Refilter before layout and visibility; focus is requested only once updateMode has made the
    // filter editor showing.
    picker->refilter();
    resized();
    updateMode();

    if (picker->filterEditor.isShowing())
        picker->filterEditor.grabKeyboardFocus();
}

void InstrumentPanel::showPluginList()
{
    titleLabel.setText ("Plugin list " + jucePort::emDash() + " scan via Options, Cancel to go back",
                        juce::dontSendNotification);
    // Hidden before resized, because layOutDialog only gives the load button bounds while it is
    // visible.
    loadButton.setVisible (false);
    mode = Mode::managePlugins;
    resized();
    updateMode();
}

void InstrumentPanel::showStrips()
{
    mode = Mode::normal;
    resized();
    updateMode();
}

void InstrumentPanel::loadSelected()
{
    // With nothing selected, only the hint is shown and nothing is loaded.
    if (const auto* selected = picker->getSelectedDescription())
        loadDescription (juce::PluginDescription (*selected));
    else
        statusLabel.setText ("Select a plugin in the list first, then click Load.", juce::dontSendNotification);
}

void InstrumentPanel::loadDescription (const juce::PluginDescription& description)
{
    // Matched by display name only, so a plug-in with any other name passes this guard.
    if (description.name == productName)
    {
        statusLabel.setText (juce::String (productName) + " cannot host itself.", juce::dontSendNotification);
        return;
    }

    statusLabel.setText ("Loading " + description.name + "...", juce::dontSendNotification);

    // The editor may be closed while the plug-in is created: the rack still installs it, the tab is gone.
    processor.rack.loadPluginAsync (
        targetSlot, targetRole, description,
        [safeThis = juce::Component::SafePointer<InstrumentPanel> (this)] (const juce::String& error)
        {
            // The SafePointer is null once the panel is deleted, and then the result is dropped.
            if (safeThis == nullptr)
                return;

            // An empty error clears the status line and returns to the strips; a non-empty one
            // stays on screen with the picker still open.
            safeThis->statusLabel.setText (error, juce::dontSendNotification);

            if (error.isEmpty())
                safeThis->showStrips();
        });
}

void InstrumentPanel::openEditorWindow (int slotIndex, InstrumentRack::PluginRole role)
{
    // slotIndex is not range-checked here and must be a valid slot; an empty role gives nullptr,
    // and nothing opens.
    auto* instance = processor.rack.slots()[(size_t)slotIndex].pluginAt (role);

    if (instance == nullptr)
        return;

    // At most one window per instance: an existing one is brought to the front instead of opening
    // a second.
    for (auto& window : editorWindows)
    {
        if (&window->getInstance() == instance)
        {
            window->toFront (true);
            return;
        }
    }

    // The close callback erases the closed window from editorWindows, which destroys it.
    editorWindows.push_back (std::make_unique<PluginWindow> (
        *instance,
        [this] (PluginWindow* closed)
        {
            editorWindows.erase (std::remove_if (editorWindows.begin(), editorWindows.end(),
                                                 [closed] (const auto& w) { return w.get() == closed; }),
                                 editorWindows.end());
        }));
}

void InstrumentPanel::closeAllEditorWindows()
{
    // Each window is destroyed in list order, then the emptied entries are removed.
    for (auto& window : editorWindows)
        window.reset();

    editorWindows.clear();
}

void InstrumentPanel::updateMode()
{
    // Normal mode shows the strips and master row; both dialog modes share the title, Cancel and
    // status line.
    const auto normal = mode == Mode::normal;

    for (auto* c : std::initializer_list<juce::Component*> { &stripViewport, &masterLabel, &masterSlider,
                                                             &multicoreToggle, &manageButton })
        c->setVisible (normal);

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &cancelButton, &statusLabel })
        c->setVisible (! normal);

    picker->setVisible (mode == Mode::picker);
    pluginListComponent->setVisible (mode == Mode::managePlugins);

    // In dialog modes the load button keeps whatever showPicker or showPluginList set.
    if (normal)
        loadButton.setVisible (false);

    // Strips are refreshed on every mode change and every rack change.
    for (auto& strip : strips)
        strip->refresh();
}

void InstrumentPanel::resized()
{
    const auto area = getLocalBounds().reduced (contentInset);

    if (mode == Mode::normal)
        layOutStrips (area);
    else
        layOutDialog (area);
}

void InstrumentPanel::layOutStrips (juce::Rectangle<int> area)
{
    // The master row is filled from both ends: label on the left, then from the right the manage
    // button, a gap, the toggle and a gap, and the slider takes what is left.
    auto row = area.removeFromBottom (masterRowHeight);
    masterLabel.setBounds (row.removeFromLeft (masterLabelWidth));
    manageButton.setBounds (row.removeFromRight (manageButtonWidth).reduced (0, manageButtonInset));
    row.removeFromRight (rowGap);
    multicoreToggle.setBounds (row.removeFromRight (multicoreWidth));
    row.removeFromRight (rowGap);
    masterSlider.setBounds (row);

    area.removeFromBottom (stripsGap);
    stripViewport.setBounds (area);

    // The height first: it decides whether the viewport shows its scroll bar, and so the width left beside it.
    const auto height = stripPitch * (int)strips.size();
    // For 16 strips the height is 16 × 58 = 928 px, and each 52 px strip is followed by a 6 px
    // gap.
    stripContainer.setSize (stripContainer.getWidth(), height);
    stripContainer.setSize (stripViewport.getMaximumVisibleWidth(), height);

    for (size_t i = 0; i < strips.size(); ++i)
        strips[i]->setBounds (0, stripPitch * (int)i, stripContainer.getWidth(), stripHeight);
}

void InstrumentPanel::layOutDialog (juce::Rectangle<int> area)
{
    titleLabel.setBounds (area.removeFromTop (titleHeight));
    area.removeFromTop (titleGap);

    auto row = area.removeFromBottom (buttonRowHeight);
    area.removeFromBottom (buttonRowGap);
    picker->setBounds (area);
    pluginListComponent->setBounds (area);

    // Without the load button, Cancel starts after loadButtonGap at the left edge.
    if (loadButton.isVisible())
        loadButton.setBounds (row.removeFromLeft (loadButtonWidth));

    row.removeFromLeft (loadButtonGap);
    cancelButton.setBounds (row.removeFromLeft (cancelButtonWidth));
    row.removeFromLeft (statusGap);
    statusLabel.setBounds (row);
}

void InstrumentPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The rack calls this before it deletes an instance it replaced: no window may show it any longer.
    closeAllEditorWindows();
    // Refreshes the strips so they show the rack's new contents.
    updateMode();
}

void InstrumentPanel::timerCallback()
{
    // Strips are hidden in dialog modes, so refreshing them would be wasted work.
    if (mode != Mode::normal)
        return;

    for (auto& strip : strips)
        strip->refresh();
}
} // namespace vellicor
