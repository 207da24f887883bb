/*
 * Builds and updates one row of the rack view. The constructor wires each button to a panel action
 * for this slot and role, ties the volume slider to the slot's volume parameter, and calls refresh
 * once. refresh reads the rack slot directly on each call and updates texts, enabled states and
 * opacity. resized cuts the row from left to right: number, instrument section, insert section,
 * then volume.
 */
#include "Editor/SlotStrip.h"

#include "Common/ParameterIds.h"
#include "Editor/JucePort.h"

#include <algorithm>

namespace vellicor
{
namespace
{
constexpr int verticalInset = 4;
constexpr int numberGap = 4;
constexpr int sectionGap = 8;
constexpr int buttonInset = 2;

/** Whether the rack runs the insert: it needs inputs and outputs, and no more channels than its buffer. */
bool insertFits (const juce::AudioPluginInstance& insert, const juce::AudioBuffer<float>& buffer)
{
    const auto ins = insert.getTotalNumInputChannels();
    const auto outs = insert.getTotalNumOutputChannels();
    // A stereo insert in a two-channel buffer fits; one with no inputs, or with four outputs in a
    // two-channel buffer, does not.
    return ins > 0 && outs > 0 && std::max (ins, outs) <= buffer.getNumChannels();
}

/** Cuts a section from the left of r and splits it into the name, "x" and "Edit" buttons. */
void layOutSection (juce::Rectangle<int>& r, int width, juce::Button& nameButton, juce::Button& unloadButton,
                    juce::Button& editButton)
{
    // Edit is taken first from the right, then "x", and the name button gets what is left; each is
    // shrunk by buttonInset on every side.
    auto section = r.removeFromLeft (width);
    editButton.setBounds (section.removeFromRight (InstrumentPanel::SlotStrip::editWidth).reduced (buttonInset));
    unloadButton.setBounds (section.removeFromRight (InstrumentPanel::SlotStrip::unloadWidth).reduced (buttonInset));
    nameButton.setBounds (section.reduced (buttonInset));
}
} // namespace

InstrumentPanel::SlotStrip::SlotStrip (InstrumentPanel& owner, int slotIndex)
    : panel (owner)
    , slot (slotIndex)
{
    // The slot index counts from 0; the label shows it counting from 1.
    numberLabel.setText (juce::String (slot + 1), juce::dontSendNotification);
    numberLabel.setFont (jucePort::font (16.0f, juce::Font::bold));
    numberLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (numberLabel);

    using Role = InstrumentRack::PluginRole;
    instrumentButton.onClick = [this] { panel.showPicker (slot, Role::instrument); };
    insertButton.onClick = [this] { panel.showPicker (slot, Role::insert); };
    // Passing null to setPlugin unloads that role's plug-in.
    instrumentUnloadButton.onClick = [this] { panel.processor.rack.setPlugin (slot, Role::instrument, nullptr); };
    insertUnloadButton.onClick = [this] { panel.processor.rack.setPlugin (slot, Role::insert, nullptr); };
    instrumentEditButton.onClick = [this] { panel.openEditorWindow (slot, Role::instrument); };
    insertEditButton.onClick = [this] { panel.openEditorWindow (slot, Role::insert); };

    for (auto* button : { &instrumentButton, &instrumentUnloadButton, &instrumentEditButton, &insertButton,
                          &insertUnloadButton, &insertEditButton })
        addAndMakeVisible (button);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 20);
    volumeSlider.setTextValueSuffix (" dB");
    addAndMakeVisible (volumeSlider);
    volumeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        panel.processor.parameters, slotVolumeParameterId (slot), volumeSlider);

    // Sets the texts and states at once rather than waiting for the tab's first refresh.
    refresh();
}

InstrumentPanel::SlotStrip::~SlotStrip() = default;

void InstrumentPanel::SlotStrip::refresh()
{
    // slot must be a valid index into the rack's slots.
    const auto& rackSlot = panel.processor.rack.slots()[(size_t)slot];
    const auto* instrument = rackSlot.instrument.get();
    const auto* insert = rackSlot.insert.get();

    instrumentButton.setButtonText (instrument != nullptr ? instrument->getName()
                                                          : juce::String ("Load instrument..."));

    juce::String insertText ("Load insert FX...");

    if (insert != nullptr)
    {
        insertText = insert->getName();

        // Marks an insert that fails insertFits, the same test as above.
        if (! insertFits (*insert, rackSlot.insertBuffer))
            insertText += " (bypassed)";
    }

    // Twice a second: a text that has not changed repaints nothing.
    if (insertButton.getButtonText() != insertText)
        insertButton.setButtonText (insertText);

    instrumentUnloadButton.setEnabled (instrument != nullptr);
    instrumentEditButton.setEnabled (instrument != nullptr);
    insertUnloadButton.setEnabled (insert != nullptr);
    insertEditButton.setEnabled (insert != nullptr);

    // An empty slot is dimmed to emptyAlpha.
    setAlpha (instrument != nullptr ? 1.0f : emptyAlpha);
}

void InstrumentPanel::SlotStrip::resized()
{
    auto r = getLocalBounds().withTrimmedTop (verticalInset).withTrimmedBottom (verticalInset);

    numberLabel.setBounds (r.removeFromLeft (numberWidth));
    r.removeFromLeft (numberGap);
    // At width 600 the row after the number and gap is 568: the instrument gets max(189, 180) =
    // 189, the insert max(185, 160) = 185 of the remaining 371, and the volume the last 178. When
    // the minimums exceed what is left, removeFromLeft takes only what remains and the slider may
    // get no width.
    layOutSection (r, std::max (r.getWidth() / 3, minimumInstrumentWidth), instrumentButton, instrumentUnloadButton,
                   instrumentEditButton);
    r.removeFromLeft (sectionGap);
    layOutSection (r, std::max (r.getWidth() / 2, minimumInsertWidth), insertButton, insertUnloadButton,
                   insertEditButton);
    r.removeFromLeft (sectionGap);
    volumeSlider.setBounds (r.reduced (buttonInset));
}
} // namespace vellicor
