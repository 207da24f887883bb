/*
 * Collects note-offs and All Notes Off messages from every slot's MIDI for one block, then replays
 * them into a slot buffer at sample 0. hold records, for each slot, channel and note, the release
 * velocity plus one, with 0 meaning nothing held. It also records, per channel, whether All Notes
 * Off arrived. addTo writes one slot's record back as events and clears it. A repeated release of
 * the same note keeps only the last velocity.
 */
#include "HeldReleases.h"

namespace vellicor
{
void HeldReleases::hold (const juce::MidiBuffer* slotMidi, int numSamples) noexcept
{
    if (slotMidi == nullptr)
        return;

    for (size_t s = 0; s < (size_t)numSlots; ++s)
    {
        auto& held = slots[s];

        for (const auto metadata : slotMidi[s])
        {
            // A MidiBuffer iterates in time order, so the first event at or past numSamples ends
            // this slot's scan.
            if (metadata.samplePosition >= numSamples)
                break;

            const auto channel = (size_t)midi::channelIndexOf (metadata);
            const auto number = (size_t)midi::numberOf (metadata);

            if (midi::isNoteOff (metadata))
            {
                // A note-on with velocity 0 is held back as a plain note-off.
                const auto isNoteOnForm = midi::threeByteStatusOf (metadata) == midi::noteOnStatus;
                // The velocity is stored plus one so that 0 can mean empty. For example, a note-on
                // with velocity 0 is stored as 1 and replayed with release velocity 0.
                held.noteOffs[channel][number] = (std::uint8_t) (isNoteOnForm ? 1 : midi::valueOf (metadata) + 1);
                held.any = true;
            }
            else if (midi::isController (metadata) && (int)number == midi::allNotesOffController)
            {
                held.allNotesOff[channel] = true;
                held.any = true;
            }
        }
    }
}

void HeldReleases::addTo (int slotIndex, juce::MidiBuffer& slotBuffer)
{
    auto& held = slots[(size_t)slotIndex];

    if (! held.any)
        return;

    // Within each channel, note-offs go out in ascending note order, followed by All Notes Off.
    for (size_t channel = 0; channel < held.noteOffs.size(); ++channel)
    {
        for (size_t note = 0; note < (size_t)midi::numNotes; ++note)
        {
            if (const auto velocity = held.noteOffs[channel][note]; velocity > 0)
            {
                const std::uint8_t bytes[] = { (std::uint8_t) (midi::noteOffStatus | channel), (std::uint8_t)note,
                                               (std::uint8_t) (velocity - 1) };
                slotBuffer.addEvent (bytes, 3, 0);
            }
        }

        if (held.allNotesOff[channel])
        {
            const std::uint8_t bytes[] = { (std::uint8_t) (midi::controllerStatus | channel),
                                           (std::uint8_t)midi::allNotesOffController, 0 };
            slotBuffer.addEvent (bytes, 3, 0);
        }
    }

    // Clearing the record after writing sends each held release once only.
    held = {};
}
} // namespace vellicor
