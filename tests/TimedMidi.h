#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

/** A MIDI message at an absolute time, as the engine and processor harnesses record what was written. */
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
} // namespace timedmidi
