#pragma once

#include "Engine/Rounding.h"
#include "Engine/SlotEngine.h"

#include "NamedFields.h"
#include "TimedMidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

namespace vellicor
{
/** What the engine tests read of an engine's inner state (and set, for the phrase envelope formula
    alone); everything else they learn from what the engine writes. */
struct SlotEngineTestAccess
{
    static std::int32_t nextNoteId (const SlotEngine& e) { return e.nextNoteId; }
    static std::int64_t phraseTickTime (const SlotEngine& e) { return e.phraseTickTime; }
    static std::int64_t laneTickTime (const SlotEngine& e) { return e.lanes.laneTickTime; }
    static const LaneShaper::LongNote& longNote (const SlotEngine& e) { return e.lanes.longNote; }
    static bool glideBackActive (const SlotEngine& e) { return e.lanes.glideBackActive; }
    static const PhraseState& phrase (const SlotEngine& e) { return e.phrase; }
    static const EventQueue& queue (const SlotEngine& e) { return e.queue; }

    /** The points of a lane's per-note curve. */
    static std::vector<CurvePoint> snapshot (const SlotEngine& e, int laneIndex)
    {
        const auto& lane = e.lanes.lane (laneIndex);
        return { lane.snapshot.begin(), lane.snapshot.begin() + lane.snapshotCount };
    }

    struct Envelope
    {
        bool inPhrase;
        int referenceNote;
        float startGain, targetGain;
        std::int64_t attackStart, attackEnd, releaseStart, releaseEnd;
        int soundingCount;
        std::int64_t lastNoteEnd;
    };

    static Envelope envelope (const PhraseState& p)
    {
        return { p.inPhrase,  p.referenceNote, p.startGain,  p.targetGain,    p.attackStart,
                 p.attackEnd, p.releaseStart,  p.releaseEnd, p.soundingCount, p.lastNoteEnd };
    }

    static Envelope envelope (const SlotEngine& e) { return envelope (e.phrase); }

    static void setEnvelope (PhraseState& p, float startGain, float targetGain, std::int64_t attackStart,
                             std::int64_t attackEnd, std::int64_t releaseStart, std::int64_t releaseEnd)
    {
        p.startGain = startGain;
        p.targetGain = targetGain;
        p.attackStart = attackStart;
        p.attackEnd = attackEnd;
        p.releaseStart = releaseStart;
        p.releaseEnd = releaseEnd;
    }

    /** The length recorded with the queued note-on whose note id or note number matches, -2 for none. */
    template <typename Matches>
    static std::int64_t queuedNoteOnLength (const SlotEngine& e, Matches&& matches)
    {
        for (const auto entry : e.queue)
            if (midi::isNoteOn (entry.message) && matches (entry.noteId, midi::numberOf (entry.message)))
                return entry.length;

        return -2;
    }
};
} // namespace vellicor

/** Drives one slot engine block by block and keeps what it wrote, in engine time. */
namespace engine_harness
{
using vellicor::SlotEngineTestAccess;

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

/** Hands the engine its settings changed by adjust, as block processing does at a block's start. */
template <typename Adjust>
void updateSettings (vellicor::SlotEngine& engine, Adjust&& adjust)
{
    auto settings = engine.getSettings();
    adjust (settings);
    engine.setSettings (settings);
}

inline std::unique_ptr<vellicor::SlotEngine> makeEngine (const EngineSetup& setup)
{
    auto engine = std::make_unique<vellicor::SlotEngine> (setup.capacity);
    engine->setSampleRate (44100.0);
    engine->setSlotIndex (setup.slot);
    updateSettings (*engine,
                    [&] (vellicor::EngineSettings& s)
                    {
                        s.timingVarMs = setup.timingVarMs;
                        s.phrase.lowNote = setup.lowNote;
                        s.windowSamples = setup.window;
                        s.thresholdSamples = setup.threshold;
                    });
    return engine;
}

/** Feeds input (sorted by time) block by block from the engine's current clock for length samples and
    returns everything the engine wrote, in engine time. Every output must lie inside its block. */
inline Stream render (vellicor::SlotEngine& engine, const Stream& input, int blockSize, juce::int64 length)
{
    Stream output;
    juce::MidiBuffer buffer;
    size_t next = 0;

    while (next < input.size() && input[next].time < engine.getClock())
        ++next;

    const juce::int64 end = engine.getClock() + length;

    for (juce::int64 start = engine.getClock(); start < end; start += blockSize)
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
