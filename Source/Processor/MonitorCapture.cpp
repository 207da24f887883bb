#include "MonitorCapture.h"

#include <algorithm>

namespace
{
int statusOf (const juce::MidiMessageMetadata& m)
{
    return m.numBytes >= 3 ? (m.data[0] & 0xF0) : 0;
}

std::uint8_t channelOf (const juce::MidiMessageMetadata& m)
{
    return (std::uint8_t) ((m.data[0] & 0x0F) + 1);
}

std::uint8_t dataByte (const juce::MidiMessageMetadata& m, int index)
{
    return (std::uint8_t) (m.data[index] & 0x7F);
}

// Only the upper seven bits of a 14-bit bend fit a record.
std::uint8_t pitchBendValue (const juce::MidiMessageMetadata& m)
{
    return (std::uint8_t) (((dataByte (m, 2) << 7) | dataByte (m, 1)) >> 7);
}
} // namespace

int MonitorCapture::slotToCapture() const
{
    return juce::jlimit (0, numSlots - 1, monitoredSlot.load());
}

bool MonitorCapture::push (const MonitorEvent& record)
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 < 1)
        return false;

    events[(size_t)start1] = record;
    fifo.finishedWrite (1);
    return true;
}

bool MonitorCapture::captureController (const juce::MidiMessageMetadata& m, const ControllerFlags& flags,
                                        std::int64_t at, MonitorEventKind kind)
{
    const auto status = statusOf (m);

    if (status == 0xB0 && flags[dataByte (m, 1)])
        push ({ at, kind, dataByte (m, 1), dataByte (m, 2), channelOf (m) });
    else if (status == 0xE0 && flags[pitchBendNumber])
        push ({ at, kind, pitchBendNumber, pitchBendValue (m), channelOf (m) });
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
        const auto status = statusOf (m);
        const auto at = time + m.samplePosition;

        if (captureController (m, flags, at, controllerOut))
            continue;

        if (status == 0x90 && m.data[2] != 0)
            push ({ at, noteOnOut, dataByte (m, 1), dataByte (m, 2), channelOf (m) });
        else if (status == 0x80 || status == 0x90)
            push ({ at, noteOffOut, dataByte (m, 1), dataByte (m, 2), channelOf (m) });
    }
}

int MonitorCapture::read (MonitorEvent* destination, int maxRecords)
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (std::max (0, maxRecords), start1, size1, start2, size2);

    std::copy_n (events.begin() + start1, size1, destination);
    std::copy_n (events.begin() + start2, size2, destination + size1);

    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
