/*
 * Records MIDI for the monitor tab. On the audio thread, captureInput stamps the flagged
 * controllers and pitch bend of the host's MIDI, and captureOutput stamps those plus the note-ons
 * and note-offs a slot receives; each record's time is the block time plus the event's sample
 * position. Every record goes through push, which takes one place from the fifo and drops the
 * record when the ring is full. On the message thread, read copies published records out and hands
 * their places back.
 */
#include "MonitorCapture.h"

#include "Common/MidiBytes.h"

#include <algorithm>

namespace vellicor
{
namespace
{
std::uint8_t byteOf (int value)
{
    return (std::uint8_t)value;
}
} // namespace

int MonitorCapture::slotToCapture() const
{
    // A stored value outside the slot range is clamped, so -1 captures slot 0.
    return juce::jlimit (0, numSlots - 1, monitoredSlot.load());
}

bool MonitorCapture::push (const MonitorEvent& record)
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    // No free place means the ring is full; the record is dropped so the audio thread never waits.
    if (size1 < 1)
        return false;

    events[(size_t)start1] = record;
    fifo.finishedWrite (1);
    return true;
}

bool MonitorCapture::captureController (const juce::MidiMessageMetadata& m, const ControllerFlags& flags,
                                        std::int64_t at, MonitorEventKind kind)
{
    const auto channel = byteOf (midi::channelOf (m));

    // Flags are indexed by controller number, with index 128 for pitch bend; a centred bend of
    // 8192 is recorded as 64.
    if (midi::isController (m) && flags[(size_t)midi::numberOf (m)])
        push ({ at, kind, byteOf (midi::numberOf (m)), byteOf (midi::valueOf (m)), channel });
    else if (midi::isPitchBend (m) && flags[pitchBendNumber])
        // Only the upper seven bits of a 14-bit bend fit a record.
        push ({ at, kind, pitchBendNumber, byteOf (midi::pitchBendValueOf (m) >> 7), channel });
    else
        return false;

    return true;
}

void MonitorCapture::captureInput (const juce::MidiBuffer& hostMidi, const ControllerFlags& flags, std::int64_t time)
{
    for (const auto m : hostMidi)
        captureController (m, flags, time + m.samplePosition, controllerIn);
}

void MonitorCapture::captureOutput (const juce::MidiBuffer& slotMidi, const ControllerFlags& flags, std::int64_t time)
{
    for (const auto m : slotMidi)
    {
        const auto at = time + m.samplePosition;

        // Controllers and bends that are not flagged fall through here but are not notes either,
        // so nothing is recorded for them.
        if (captureController (m, flags, at, controllerOut))
            continue;

        if (midi::isNoteOn (m))
            push ({ at, noteOnOut, byteOf (midi::numberOf (m)), byteOf (midi::valueOf (m)),
                    byteOf (midi::channelOf (m)) });
        else if (midi::isNoteOff (m))
            push ({ at, noteOffOut, byteOf (midi::numberOf (m)), byteOf (midi::valueOf (m)),
                    byteOf (midi::channelOf (m)) });
    }
}

int MonitorCapture::read (MonitorEvent* destination, int maxRecords)
{
    int start1, size1, start2, size2;
    // A negative request becomes 0, so nothing is read.
    fifo.prepareToRead (std::max (0, maxRecords), start1, size1, start2, size2);

    // The readable records may wrap past the ring's end, so they come in two runs; size2 is 0 when
    // they do not wrap.
    std::copy_n (events.begin() + start1, size1, destination);
    std::copy_n (events.begin() + start2, size2, destination + size1);

    // Releasing only after both copies keeps the writer from overwriting records still being
    // copied.
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
} // namespace vellicor
