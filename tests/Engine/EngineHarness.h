#pragma once

#include "Engine/SlotEngine.h"

#include "NamedFields.h"
#include "TimedMidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

/** Drives one slot engine block by block and keeps what it wrote, in engine time. */
namespace engine_harness
{
using namespace timedmidi;

struct EngineSetup
{
    int slot = 0;
    int timingVarMs = 0;
    int lowNote = 12;
    juce::int64 window = 1000;
    int capacity = 16384;
    int blockSize = 64;
    juce::int64 threshold = 1;

    EngineSetup withSlot (int v) const { return testkit::withMember (*this, &EngineSetup::slot, v); }
    EngineSetup withTimingVarMs (int v) const { return testkit::withMember (*this, &EngineSetup::timingVarMs, v); }
    EngineSetup withLowNote (int v) const { return testkit::withMember (*this, &EngineSetup::lowNote, v); }
    EngineSetup withWindow (juce::int64 v) const { return testkit::withMember (*this, &EngineSetup::window, v); }
    EngineSetup withCapacity (int v) const { return testkit::withMember (*this, &EngineSetup::capacity, v); }
    EngineSetup withBlockSize (int v) const { return testkit::withMember (*this, &EngineSetup::blockSize, v); }
    EngineSetup withThreshold (juce::int64 v) const { return testkit::withMember (*this, &EngineSetup::threshold, v); }
};

inline std::unique_ptr<vellicor::SlotEngine> makeEngine (const EngineSetup& setup)
{
    auto engine = std::make_unique<vellicor::SlotEngine> (setup.capacity);
    engine->slotIndex = setup.slot;
    engine->phrase.slotIndex = setup.slot;
    engine->timingVarMs = setup.timingVarMs;
    engine->phrase.lowNote = setup.lowNote;
    engine->windowSamples = setup.window;
    engine->thresholdSamples = setup.threshold;
    engine->sampleRate = 44100.0;
    return engine;
}

/** Feeds input (sorted by time) block by block from the engine's current clock for length samples and
    returns everything the engine wrote, in engine time. Every output must lie inside its block. */
inline Stream render (vellicor::SlotEngine& engine, const Stream& input, int blockSize, juce::int64 length)
{
    Stream output;
    juce::MidiBuffer buffer;
    size_t next = 0;

    while (next < input.size() && input[next].time < engine.clock)
        ++next;

    const juce::int64 end = engine.clock + length;

    for (juce::int64 start = engine.clock; start < end; start += blockSize)
    {
        const auto n = (int)std::min<juce::int64> (blockSize, end - start);
        buffer.clear();

        for (; next < input.size() && input[next].time < start + n; ++next)
        {
            const auto& e = input[next];
            engine.enqueue (juce::MidiMessageMetadata (e.bytes.data(), (int)e.bytes.size(), (int)(e.time - start)),
                            buffer);
        }

        engine.runUntil (n, buffer);

        for (const auto m : buffer)
        {
            EXPECT_GE (m.samplePosition, 0);
            EXPECT_LT (m.samplePosition, n) << "written outside its block at " << start;
            output.push_back ({ start + m.samplePosition, { m.data, m.data + m.numBytes } });
        }
    }

    return output;
}
} // namespace engine_harness
