#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vellicor
{
/** Where an engine writes during one block: the slot's MIDI buffer, whose sample offsets count from
    start, the engine time of the block's first sample. Events at one offset keep the order written. */
struct BlockOutput
{
    juce::MidiBuffer& buffer;
    std::int64_t start;

    std::int64_t timeAt (int offset) const { return start + offset; }

    void write (const juce::uint8* data, int size, int offset) { buffer.addEvent (data, size, offset); }
};
} // namespace vellicor
