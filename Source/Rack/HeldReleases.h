#pragma once

#include "Common/Constants.h"
#include "Common/MidiBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellicor
{
/** The note-offs and all-notes-off of blocks that the rack could not render, per slot, so that no note
    hangs: they reach the hosted plug-ins at the start of the next block that renders.

    Audio thread only (the render of the next block may run on a render worker, for its own slot). Fixed
    size, so holding releases never allocates; each slot's MIDI buffer keeps room for all of them.
*/
class HeldReleases
{
public:
    /** The most events one slot can hold: a note-off per channel and note, an all-notes-off per channel. */
    static constexpr int maxEventsPerSlot = midi::numChannels * midi::numNotes + midi::numChannels;

    /** Notes the releases among the first numSamples samples of each slot's MIDI (numSlots buffers). */
    void hold (const juce::MidiBuffer* slotMidi, int numSamples) noexcept;

    /** Adds the slot's held releases at position 0 to slotBuffer and forgets them. */
    void addTo (int slotIndex, juce::MidiBuffer& slotBuffer);

    /** Forgets the slot's held releases: nobody is left to release. */
    void forget (int slotIndex) noexcept
    {
        // Every empty slot is forgotten every block: clear only what holds something.
        if (slots[(size_t)slotIndex].any)
            slots[(size_t)slotIndex] = {};
    }

private:
    struct SlotReleases
    {
        /** Velocity + 1 of the held note-off, 0 for none. */
        std::array<std::array<std::uint8_t, midi::numNotes>, midi::numChannels> noteOffs {};
        std::array<bool, midi::numChannels> allNotesOff {};
        bool any = false;
    };

    std::array<SlotReleases, numSlots> slots;
};
} // namespace vellicor
