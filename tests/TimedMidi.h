#pragma once

#include "Common/MidiBytes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <vector>

/** A MIDI message at an absolute time, as the tests write their input and record what was written, and
    the messages they build, on channels 1..16. */
namespace timedmidi
{
struct Timed
{
    juce::int64 time;
    std::vector<juce::uint8> bytes;

    bool operator== (const Timed& other) const { return time == other.time && bytes == other.bytes; }
};

inline void PrintTo (const Timed& e, std::ostream* os)
{
    *os << "t=" << e.time << " " << juce::String::toHexString (e.bytes.data(), (int)e.bytes.size()).toStdString();
}

using Stream = std::vector<Timed>;

inline Timed raw (juce::int64 t, std::initializer_list<juce::uint8> bytes)
{
    return { t, bytes };
}

inline Timed toTimed (juce::int64 t, const juce::MidiMessage& m)
{
    return { t, { m.getRawData(), m.getRawData() + m.getRawDataSize() } };
}

/** An event of a block that starts at blockStart. */
inline Timed toTimed (juce::int64 blockStart, const juce::MidiMessageMetadata& m)
{
    return { blockStart + m.samplePosition, { m.data, m.data + m.numBytes } };
}

inline juce::uint8 statusByte (int status, int channel)
{
    return (juce::uint8) (status + channel - 1);
}

inline Timed on (juce::int64 t, int note, int channel = 1, int velocity = 100)
{
    return raw (t, { statusByte (vellicor::midi::noteOnStatus, channel), (juce::uint8)note, (juce::uint8)velocity });
}

inline Timed off (juce::int64 t, int note, int channel = 1)
{
    return raw (t, { statusByte (vellicor::midi::noteOffStatus, channel), (juce::uint8)note, 0 });
}

inline Timed cc (juce::int64 t, int controller, int value, int channel = 1)
{
    return raw (
        t, { statusByte (vellicor::midi::controllerStatus, channel), (juce::uint8)controller, (juce::uint8)value });
}

inline Timed bend (juce::int64 t, int value, int channel = 1)
{
    return raw (t, { statusByte (vellicor::midi::pitchBendStatus, channel), (juce::uint8) (value & 127),
                     (juce::uint8) (value >> 7) });
}

inline vellicor::MidiBytes bytesOf (const Timed& e)
{
    return { e.bytes.data(), (int)e.bytes.size() };
}

/** Everything written at time t, in the order written. */
inline Stream at (const Stream& s, juce::int64 t)
{
    Stream result;
    std::copy_if (s.begin(), s.end(), std::back_inserter (result), [t] (const Timed& e) { return e.time == t; });
    return result;
}

/** The stream in time order; events at the same time keep their order, as a MidiBuffer keeps them. */
inline Stream sortedByTime (Stream s)
{
    std::stable_sort (s.begin(), s.end(), [] (const Timed& a, const Timed& b) { return a.time < b.time; });
    return s;
}
} // namespace timedmidi
