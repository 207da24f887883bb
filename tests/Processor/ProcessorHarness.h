#pragma once

#include "Processor/VellicorHostProcessor.h"
#include "Rack/RackTestAccess.h"

#include "TestPlayHead.h"
#include "TimedMidi.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vellicor
{
/** What the processor suites read of the processor's own block-to-block state. */
struct ProcessorTestAccess
{
    static bool lastNonRealtime (const VellicorHostProcessor& processor) { return processor.lastNonRealtime; }
};
} // namespace vellicor

/** Drives a prepared processor block by block, as a host's audio thread does, and keeps what it
    wrote into the slot buffers. */
namespace harness
{
using namespace timedmidi;

using PlayHead = TestPlayHead;

/** Sets a parameter as a host would, through its normalised value. */
inline void setParameter (vellicor::VellicorHostProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** A host block with its MIDI at positions inside the block. */
struct Block
{
    explicit Block (int n)
        : audio (2, n)
    {
        midi.ensureSize (65536);
    }

    void add (const juce::MidiMessage& m, int position) { midi.addEvent (m, position); }

    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

/** Renders input (sorted by time) in blocks of blockSize and returns each slot's stream. */
inline std::vector<Stream> renderSlots (vellicor::VellicorHostProcessor& processor, const Stream& input, int blockSize,
                                        juce::int64 length)
{
    std::vector<Stream> slots ((size_t)vellicor::numSlots);
    size_t next = 0;

    for (juce::int64 start = 0; start < length; start += blockSize)
    {
        const auto n = (int)std::min<juce::int64> (blockSize, length - start);
        Block block (n);

        for (; next < input.size() && input[next].time < start + n; ++next)
            block.midi.addEvent (input[next].bytes.data(), (int)input[next].bytes.size(),
                                 (int)(input[next].time - start));

        processor.processBlock (block.audio, block.midi);

        for (int s = 0; s < vellicor::numSlots; ++s)
            for (const auto m : processor.slotMidi[(size_t)s])
                slots[(size_t)s].push_back (toTimed (start, m));
    }

    return slots;
}

/** Every test starts with humanizing enabled process-wide and leaves it so. */
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vellicor::globalDisabled = false;
        // As the plug-in wrappers do before every prepare.
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);
    }

    void TearDown() override { vellicor::globalDisabled = false; }

    /** One block of n samples with the given MIDI; returns the host's MIDI buffer after the call. */
    juce::MidiBuffer process (int n, std::initializer_list<std::pair<juce::MidiMessage, int>> events = {})
    {
        Block block (n);

        for (const auto& [m, pos] : events)
            block.add (m, pos);

        processor.processBlock (block.audio, block.midi);
        lastAudio = block.audio;
        return block.midi;
    }

    Stream slotEvents (int slot) const
    {
        Stream s;

        for (const auto m : processor.slotMidi[(size_t)slot])
            s.push_back (toTimed (0, m));

        return s;
    }

    static constexpr double sampleRate = 48000.0;
    vellicor::VellicorHostProcessor processor;
    juce::AudioBuffer<float> lastAudio;
};
} // namespace harness
