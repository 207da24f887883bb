/*
 * Drives the processor a block at a time through the test fixture and checks what each slot is
 * sent. The tests cover the all-notes-off burst on each change between humanizing and passing MIDI
 * through, and the rules that decide whether the host counts as playing. They also check the
 * conversion of volumes and other parameters into rack and engine settings, and that the offline
 * flag is handed over only when the rack's lock is free. The last test checks that slot streams
 * come out identical at any block size. Several tests also check that the host's own MIDI buffer
 * comes back empty.
 */
#include "Engine/EngineHarness.h"
#include "ProcessorHarness.h"
#include "RandomMidi.h"

#include <cmath>
#include <thread>

using namespace vellicor;
using namespace harness;

namespace
{
// Sixteen all-notes-off controller messages at sample 0, one for each of channels 1 to 16 in
// channel order.
Stream allNotesOffBurst()
{
    Stream s;

    for (int ch = 1; ch <= 16; ++ch)
        s.push_back (cc (0, midi::allNotesOffController, 0, ch));

    return s;
}

// The burst comes first, then the events of the same block, so an expected stream reads in the
// order the slot receives it.
Stream withBurst (Stream rest)
{
    auto s = allNotesOffBurst();
    s.insert (s.end(), rest.begin(), rest.end());
    return s;
}

const juce::uint8 sysexBytes[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0xF7 };

class BlockProcessing : public ProcessorTest
{
protected:
    // Every slot is expected to receive the same events in these tests; the message names the slot
    // that differs.
    void expectEverySlot (const Stream& expected)
    {
        for (int s = 0; s < numSlots; ++s)
            EXPECT_EQ (slotEvents (s), expected) << "slot " << s;
    }
};
} // namespace

TEST_F (BlockProcessing, AllNotesOffOnEveryChangeOfActivity)
{
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8)100);

    EXPECT_TRUE (process (64, { { note, 5 } }).isEmpty());
    expectEverySlot ({}); // active from the start: no burst, the note waits in the window

    // Disabling switches every slot to pass-through: first the burst, then the note at its own
    // offset 5, with the look-ahead queue emptied.
    globalDisabled = true;
    EXPECT_TRUE (process (64, { { note, 5 } }).isEmpty());
    expectEverySlot (withBurst ({ on (5, 60) }));
    EXPECT_EQ (processor.engines[0]->getNumQueued(), 0) << "the reset dropped what waited";

    // Still disabled, so later blocks pass straight through with no further burst.
    process (64, { { note, 7 } });
    expectEverySlot ({ on (7, 60) });

    // Re-enabling sends only the burst; the note at 9 is held back by the window like any
    // humanized input.
    globalDisabled = false;
    process (64, { { note, 9 } });
    expectEverySlot (allNotesOffBurst());

    for (const auto& engine : processor.engines)
    {
        EXPECT_EQ (engine->getClock(), 64) << "reset, then one block";
        EXPECT_EQ (SlotEngineTestAccess::nextNoteId (*engine), 2) << "note ids restart at 1";
    }

    // A quiet block after the change sends nothing: the burst fires once per change, not once per
    // block.
    process (64);
    expectEverySlot ({});
}

TEST_F (BlockProcessing, PlaybackOnlyPassesTheHostMidiWhileStopped)
{
    // With playback_only at its default, a stopped transport means pass-through.
    PlayHead head;
    head.playing = false;
    processor.setPlayHead (&head);

    // createSysExMessage adds the framing bytes itself, so it is given the table without its first
    // and last bytes; the slots are expected to carry the whole table.
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexBytes + 1, (int)sizeof (sysexBytes) - 2);
    const auto bend = juce::MidiMessage::pitchWheel (3, 0x2000);
    const auto noteOff = juce::MidiMessage::noteOff (2, 64);

    // The bend at 0, the sysex at 17 and the note-off at 127, the block's last sample, reach the
    // slots at the same offsets, after the burst.
    process (128, { { bend, 0 }, { sysex, 17 }, { noteOff, 127 } });
    expectEverySlot (withBurst ({ timedmidi::bend (0, 0x2000, 3),
                                  { 17, { sysexBytes, sysexBytes + sizeof (sysexBytes) } },
                                  off (127, 64, 2) }));

    // A second stopped block brings no new burst.
    process (128, { { noteOff, 3 } });
    expectEverySlot ({ off (3, 64, 2) });

    // Playing again: the engines start over, after the burst, and the input waits in the window.
    head.playing = true;
    process (128, { { noteOff, 3 } });
    expectEverySlot (allNotesOffBurst());

    // Stopped but rendering offline counts as playing.
    head.playing = false;
    processor.setNonRealtime (true);
    process (128, { { noteOff, 3 } });
    expectEverySlot ({});

    // With "playback_only" off, a stopped host humanizes too.
    processor.setNonRealtime (false);
    setParameter (processor, parameterIds::playbackOnly, 0.0f);
    process (128, { { noteOff, 3 } });
    expectEverySlot ({});

    // Turning playback_only back on while stopped and realtime is a change of activity, so the
    // burst returns with the pass-through.
    setParameter (processor, parameterIds::playbackOnly, 1.0f);
    process (128, { { noteOff, 3 } });
    expectEverySlot (withBurst ({ off (3, 64, 2) }));
    // head is local to this test, so the processor's pointer to it is cleared before head goes out
    // of scope.
    processor.setPlayHead (nullptr);
}

TEST_F (BlockProcessing, WithoutAPlayHeadOrPositionTheHostCountsAsPlaying)
{
    // A play head whose getPosition returns nothing counts as playing, as no play head at all
    // does; either way the note waits in the window and no burst is sent.
    struct NoPosition : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    } noPosition;

    processor.setPlayHead (&noPosition);
    process (64, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0 } });
    expectEverySlot ({});
    processor.setPlayHead (nullptr);
    process (64, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0 } });
    expectEverySlot ({});
}

TEST_F (BlockProcessing, VolumesBecomeLinearGains)
{
    struct Case
    {
        float decibels;
        float gain;
    };

    // -60 dB maps to silence rather than 10^-3; -59.9 dB maps to 10^(-59.9/20) = 10^-2.995, and +6
    // dB to about 1.9953.
    const Case cases[] = {
        { -60.0f, 0.0f },  { -59.9f, std::pow (10.0f, -2.995f) }, { -30.0f, std::pow (10.0f, -1.5f) }, { 0.0f, 1.0f },
        { 6.0f, 1.9953f },
    };

    for (const auto& c : cases)
    {
        for (int s = 0; s < numSlots; ++s)
            setParameter (processor, slotVolumeParameterId (s), c.decibels);

        setParameter (processor, parameterIds::masterVol, c.decibels);
        process (32);

        // A relative tolerance of 0.01%, with a floor of 1e-9 so the 0 gain case still compares;
        // for 1.9953 it allows about 0.0002.
        const auto tolerance = std::max (1.0e-4f * c.gain, 1.0e-9f);

        for (const auto& slot : processor.rack.slots())
            EXPECT_NEAR (slot.gain.load(), c.gain, tolerance) << c.decibels << " dB";

        // Slot and master volumes get the same value here, so one expected gain covers both.
        EXPECT_NEAR (RackTestAccess::masterGain (processor.rack), c.gain, tolerance) << c.decibels << " dB";
    }

    // Each slot reads its own volume.
    setParameter (processor, slotVolumeParameterId (3), -60.0f);
    setParameter (processor, slotVolumeParameterId (4), 0.0f);
    process (32);
    EXPECT_EQ (processor.rack.slots()[3].gain.load(), 0.0f);
    EXPECT_EQ (processor.rack.slots()[4].gain.load(), 1.0f);

    // The multicore switch reaches the rack after the next block, in both directions.
    setParameter (processor, parameterIds::multicore, 0.0f);
    process (32);
    EXPECT_FALSE (RackTestAccess::multicore (processor.rack));
    setParameter (processor, parameterIds::multicore, 1.0f);
    process (32);
    EXPECT_TRUE (RackTestAccess::multicore (processor.rack));
}

TEST_F (BlockProcessing, ParametersReachEveryEngineEachBlock)
{
    // Values are set in the parameters' own units, then read back from every engine after one
    // block.
    setParameter (processor, parameterIds::window, 0.5f);
    setParameter (processor, parameterIds::threshold, 10.0f);
    setParameter (processor, parameterIds::timingVar, 37.0f);
    setParameter (processor, parameterIds::phraseOn, 1.0f);
    setParameter (processor, parameterIds::phraseCc, 11.0f);
    setParameter (processor, parameterIds::phraseGap, 250.0f);
    setParameter (processor, parameterIds::phraseSilence, 2000.0f);
    setParameter (processor, parameterIds::phraseOctave, 40.0f);
    setParameter (processor, parameterIds::phraseLow, 24.0f);
    setParameter (processor, parameterIds::phraseVariation, 55.0f);
    setParameter (processor, parameterIds::phraseDepthCc, 128.0f);
    setParameter (processor, parameterIds::phraseDepthScale, 150.0f);
    setParameter (processor, parameterIds::phraseRateCc, 127.0f);
    setParameter (processor, parameterIds::phraseRateScale, 20.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::on), 1.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::cc), 128.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::mode), 1.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::min), 20.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::max), 100.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::glide), 0.0f);
    setParameter (processor, laneParameterId (5, laneSuffix::variation), 80.0f);
    process (16);

    for (const auto& engine : processor.engines)
    {
        const auto settings = engine->getSettings();
        // 0.5 s and 10 ms at 48 kHz: 0.5 × 48000 = 24000 samples and 10 × 48 = 480 samples.
        EXPECT_EQ (settings.windowSamples, 24000);
        EXPECT_EQ (settings.thresholdSamples, 480);
        EXPECT_EQ (settings.timingVarMs, 37);
        const auto& phrase = settings.phrase;
        EXPECT_TRUE (phrase.enabled);
        EXPECT_EQ (phrase.controller, 11);
        EXPECT_EQ (phrase.gapMs, 250);
        EXPECT_EQ (phrase.silenceMs, 2000);
        EXPECT_EQ (phrase.octavePercent, 40);
        EXPECT_EQ (phrase.lowNote, 24);
        EXPECT_EQ (phrase.variationPercent, 55);
        EXPECT_EQ (phrase.depthController, -1) << "128 is Off";
        EXPECT_EQ (phrase.depthScale, 150);
        EXPECT_EQ (phrase.rateController, 127);
        EXPECT_EQ (phrase.rateScale, 20);
        const auto& lane = settings.lanes[5];
        EXPECT_TRUE (lane.enabled);
        // A lane keeps 128 as its target, while the phrase depth controller turns 128 into -1.
        EXPECT_EQ (lane.target, 128);
        EXPECT_EQ (lane.mode, 1);
        EXPECT_EQ (lane.minValue, 20);
        EXPECT_EQ (lane.maxValue, 100);
        EXPECT_EQ (lane.glideMs, 0);
        EXPECT_EQ (lane.variation, 80);
        EXPECT_TRUE (settings.lanes[0].enabled) << "lane 1 is on by default";
        // Lane index 3, untouched here, keeps its default target of 74 and stays off.
        EXPECT_EQ (settings.lanes[3].target, 74);
        EXPECT_FALSE (settings.lanes[3].enabled);
    }

    // A new window applies to what is scheduled from then on.
    setParameter (processor, parameterIds::window, 10.0f);
    process (16);
    // 10 s × 48000 = 480000; engine 7 is checked as the last of the engines.
    EXPECT_EQ (processor.engines[7]->getSettings().windowSamples, 480000);
}

TEST_F (BlockProcessing, HostMidiIsAlwaysConsumed)
{
    PlayHead head;
    processor.setPlayHead (&head);
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexBytes + 1, (int)sizeof (sysexBytes) - 2);

    // Playing, stopped, then playing again covers each change of activity and each steady state,
    // at block sizes from 0 to 1000.
    for (bool playing : { true, false, true })
    {
        head.playing = playing;

        for (int n : { 0, 1, 64, 1000 })
        {
            // The events sit on the block's last sample; a 0-sample block has none, so they go at
            // 0 and must still be consumed.
            const auto last = std::max (0, n - 1);
            EXPECT_TRUE (process (n, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8)90), 0 },
                                       { sysex, last },
                                       { juce::MidiMessage::controllerEvent (2, 1, 64), last } })
                             .isEmpty());
        }
    }

    processor.setPlayHead (nullptr);
}

TEST_F (BlockProcessing, OfflineFlagWaitsForTheRackLock)
{
    // locked makes sure the thread holds the rack's lock before the first block runs; release
    // keeps it held until both busy blocks have run.
    juce::WaitableEvent locked, release;
    std::thread holder (
        [&]
        {
            const juce::ScopedLock sl (RackTestAccess::lock (processor.rack));
            locked.signal();
            release.wait();
        });
    locked.wait();

    // While the lock is busy the request stays pending, though the engines keep running.
    processor.setNonRealtime (true);
    process (64);
    EXPECT_FALSE (ProcessorTestAccess::lastNonRealtime (processor)) << "the busy rack did not take the flag";
    EXPECT_FALSE (RackTestAccess::nonRealtime (processor.rack));
    EXPECT_EQ (processor.engines[0]->getClock(), 64) << "the engines still advance";

    process (64);
    EXPECT_FALSE (ProcessorTestAccess::lastNonRealtime (processor));

    release.signal();
    holder.join();

    // Once released, the first block with a free lock passes the flag on; turning it off is handed
    // over the same way.
    process (64);
    EXPECT_TRUE (ProcessorTestAccess::lastNonRealtime (processor)) << "handed over in the first block with a free rack";
    EXPECT_TRUE (RackTestAccess::nonRealtime (processor.rack));

    processor.setNonRealtime (false);
    process (64);
    EXPECT_FALSE (ProcessorTestAccess::lastNonRealtime (processor));
    EXPECT_FALSE (RackTestAccess::nonRealtime (processor.rack));
}

// An export renders the same every time and however the host cuts it into blocks, with every lane and
// phrase shaping on.
TEST (BlockDeterminism, SameMidiGivesTheSameSlotStreamsAtAnyBlockSize)
{
    // Set so the renders humanize rather than pass MIDI through.
    globalDisabled = false;
    juce::Random random (73);
    // Three seconds at 48 kHz. The input stops 24000 samples early, so one 0.5 s window of render
    // remains after it.
    constexpr juce::int64 length = 3 * 48000;
    const auto input = randommidi::events (random, length - 24000, 3000);

    const auto renderWith = [&] (int blockSize)
    {
        // A new processor for each render, so no state carries over from an earlier render.
        VellicorHostProcessor processor;
        setParameter (processor, parameterIds::window, 0.5f);
        setParameter (processor, parameterIds::threshold, 100.0f);
        setParameter (processor, parameterIds::timingVar, 60.0f);
        setParameter (processor, parameterIds::phraseOn, 1.0f);
        setParameter (processor, parameterIds::phraseVariation, 40.0f);
        setParameter (processor, parameterIds::phraseDepthCc, 11.0f);
        setParameter (processor, parameterIds::phraseRateCc, 2.0f);

        // Lane 0 shapes the phrase controller, lane 4 a follower, lane 7 pitch bend.
        const int targets[numLanes] = { 1, 11, 7, 74, 2, 71, 91, 128 };

        for (int j = 0; j < numLanes; ++j)
        {
            setParameter (processor, laneParameterId (j, laneSuffix::on), 1.0f);
            setParameter (processor, laneParameterId (j, laneSuffix::cc), (float)targets[j]);
            setParameter (processor, laneParameterId (j, laneSuffix::mode), (float)(j % 2));
            // Glide grows as 20 + 40j, from 20 at lane 0 to 300 at lane 7, except lane 3, which
            // has none; variation grows with the lane index.
            setParameter (processor, laneParameterId (j, laneSuffix::glide), j == 3 ? 0.0f : 20.0f + 40.0f * (float)j);
            setParameter (processor, laneParameterId (j, laneSuffix::variation), 15.0f * (float)j);
        }

        // Prepared after the parameters are set, at the block size the render then uses.
        processor.prepareToPlay (48000.0, blockSize);
        return renderSlots (processor, input, blockSize, length);
    };

    // Two renders at 32 check repeatability; one at 512 checks that the block size changes
    // nothing.
    const auto small = renderWith (32);
    const auto again = renderWith (32);
    const auto large = renderWith (512);
    ASSERT_EQ (small.size(), large.size());

    for (size_t s = 0; s < small.size(); ++s)
    {
        // More than 2000 events per slot keeps streams from matching only because they are empty.
        EXPECT_GT (small[s].size(), 2000u) << "slot " << s;
        EXPECT_TRUE (small[s] == again[s]) << "slot " << s;
        EXPECT_TRUE (small[s] == large[s]) << "slot " << s;
    }

    EXPECT_FALSE (small[0] == small[1]) << "slots are shifted apart";
}
