#pragma once

#include "Editor/InstrumentPanel.h"

#include <memory>

namespace vellicor
{
/** One row of the Instrument tab: the slot's number, its instrument and insert with buttons to choose,
    remove and edit each, and the slot's volume.

    It follows the rack slot only when refresh runs (the tab's timer, mode changes and rack changes), so
    nothing here is told when the slot changes. */
struct InstrumentPanel::SlotStrip : public juce::Component
{
    static constexpr int numberWidth = 28;
    static constexpr int minimumInstrumentWidth = 180;
    static constexpr int minimumInsertWidth = 160;
    static constexpr int editWidth = 44;
    static constexpr int unloadWidth = 24;
    /** Opacity of a strip whose slot holds no instrument, which therefore stays silent. */
    static constexpr float emptyAlpha = 0.7f;

    SlotStrip (InstrumentPanel& panel, int slot);
    ~SlotStrip() override;

    /** Texts, enabled states and opacity from the rack slot, read without the rack lock. */
    void refresh();

    void resized() override;

    InstrumentPanel& panel;
    const int slot;

    juce::Label numberLabel;
    juce::TextButton instrumentButton;
    juce::TextButton instrumentUnloadButton { "x" };
    juce::TextButton instrumentEditButton { "Edit" };
    juce::TextButton insertButton;
    juce::TextButton insertUnloadButton { "x" };
    juce::TextButton insertEditButton { "Edit" };
    juce::Slider volumeSlider;
    // After the slider, so it lets go of the parameter before the slider goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotStrip)
};
} // namespace vellicor
