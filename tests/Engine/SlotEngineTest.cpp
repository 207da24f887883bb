#include "EngineHarness.h"

using namespace vellicor;
using namespace engine_harness;

namespace
{
/** count controller 20 messages at time t with the values first, first + 1, ... */
Stream controllers (int count, juce::int64 t, int first = 0)
{
    Stream s;

    for (int i = 0; i < count; ++i)
        s.push_back (cc (t, 20, (first + i) % 128));

    return s;
}

Stream concat (std::initializer_list<Stream> parts)
{
    Stream s;

    for (const auto& p : parts)
        s.insert (s.end(), p.begin(), p.end());

    return s;
}

/** A 12-byte message that is not system exclusive: more than a MidiMessage holds without the heap. */
Timed longMessage (juce::int64 t, juce::uint8 tag)
{
    return { t, { 0xF7, tag, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } };
}

} // namespace

TEST (HashNoise, KnownValues)
{
    EXPECT_EQ (hashNoise (0, 0), -1.0f);
    EXPECT_NEAR (hashNoise (1, 0), -0.98447f, 1.0e-5f);
    EXPECT_NEAR (hashNoise (1, 1), 0.79272f, 1.0e-5f);
    EXPECT_NEAR (hashNoise (7, 3), -0.13446f, 1.0e-5f);
    // slot 1's ensemble seed is 1 * 0x9E3779B9 + 0x51ED2705 with 32-bit wrap
    EXPECT_NEAR (hashNoise (1, 0xF024A0BEu), 0.72554f, 1.0e-5f);

    for (std::uint32_t a = 0; a < 2000; ++a)
    {
        const auto v = hashNoise (a, a * 7919u);
        EXPECT_TRUE (v >= -1.0f && v <= 1.0f) << a;
    }
}

// Offsets at 10 ms and 44.1 kHz (441 samples at most), from hashNoise of (note id, slot seed):
// slot 1: id 1 +320; slot 2: id 1 +219, id 2 -225; slot 3: id 1 -406.
struct SchedulingCase
{
    const char* name;
    EngineSetup setup;
    Stream input;
    Stream expected;
};

void PrintTo (const SchedulingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Scheduling : public ::testing::TestWithParam<SchedulingCase>
{
};

TEST_P (Scheduling, WritesTheExpectedStream)
{
    const auto& c = GetParam();
    auto engine = makeEngine (c.setup);
    const auto length = std::max_element (c.expected.begin(), c.expected.end(),
                                          [] (const Timed& a, const Timed& b) { return a.time < b.time; })
                            ->time +
                        c.setup.blockSize + 1;
    EXPECT_EQ (render (*engine, c.input, c.setup.blockSize, length), c.expected);
}

const SchedulingCase schedulingCases[] = {
    { "ReferenceSlotNeverShifts",
      EngineSetup().withSlot (0).withTimingVarMs (10),
      { on (0, 60), off (500, 60) },
      { on (1000, 60), off (1500, 60) } },
    { "EnsembleOffsetOfSlot1",
      EngineSetup().withSlot (1).withTimingVarMs (10),
      { on (0, 60), off (500, 60) },
      { on (1320, 60), off (1820, 60) } },
    { "NoTimingNoShift",
      EngineSetup().withSlot (5).withTimingVarMs (0),
      { on (0, 60), off (500, 60) },
      { on (1000, 60), off (1500, 60) } },
    { "NoteOffKeepsPlayedLengthWithVelocityZeroForm",
      EngineSetup().withSlot (1).withTimingVarMs (10),
      { on (0, 60), on (50, 60, 1, 0) },
      { on (1320, 60), on (1370, 60, 1, 0) } },
    { "KeyswitchIsNeverShiftedAndFloorsLaterNotes",
      EngineSetup().withSlot (2).withTimingVarMs (10),
      { on (0, 0), on (0, 60), off (10, 0), off (300, 60) },
      { on (1000, 0), on (1001, 60), off (1010, 0), off (1301, 60) } },
    { "KeyswitchFloorsOnlyItsOwnChannel",
      EngineSetup().withSlot (2).withTimingVarMs (10),
      { on (0, 0, 2), on (0, 60, 1) },
      { on (775, 60, 1), on (1000, 0, 2) } },
    { "KeyswitchesTakeNoteIds",
      EngineSetup().withSlot (2).withTimingVarMs (10),
      { on (0, 5), off (10, 5), on (2000, 60) },
      { on (1000, 5), off (1010, 5), on (2775, 60) } },
    { "RaisedKeyswitchThresholdMakesAKeyswitch",
      EngineSetup().withSlot (3).withTimingVarMs (10).withLowNote (61),
      { on (0, 60), off (10, 60) },
      { on (1000, 60), off (1010, 60) } },
    { "SameNoteWaitsForItsPreviousNoteOff",
      EngineSetup().withSlot (2).withTimingVarMs (10),
      { on (0, 60), off (100, 60), on (100, 60), off (200, 60) },
      { on (1219, 60), off (1319, 60), on (1320, 60), off (1420, 60) } },
    { "NoteOnAndNoteOffAtTheSameSample",
      EngineSetup(),
      { on (5, 60), off (5, 60) },
      { on (1005, 60), off (1005, 60) } },
    { "NoteOffWithoutNoteOnGetsThePlainDelay",
      EngineSetup().withSlot (3).withTimingVarMs (10),
      { off (7, 60) },
      { off (1007, 60) } },
    { "EventDueAtTheBlockEndWaitsForTheNextBlock",
      EngineSetup().withWindow (100).withBlockSize (100),
      { cc (0, 7, 1), cc (99, 7, 2), cc (100, 7, 3) },
      { cc (100, 7, 1), cc (199, 7, 2), cc (200, 7, 3) } },
    { "SysexPassesAtItsOwnPosition",
      EngineSetup(),
      { on (10, 60), raw (37, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }), off (40, 60) },
      { raw (37, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }), on (1010, 60), off (1040, 60) } },
    { "OtherMessagesKeepThePlainDelay",
      EngineSetup().withSlot (1).withTimingVarMs (10),
      { raw (3, { 0xD0, 0x40 }), raw (4, { 0xE1, 0x00, 0x40 }), raw (5, { 0xC2, 0x05 }) },
      { raw (1003, { 0xD0, 0x40 }), raw (1004, { 0xE1, 0x00, 0x40 }), raw (1005, { 0xC2, 0x05 }) } },
    // Capacity 4 of notes alone: the fifth event drops the note-on due next, the sixth the note-off, which
    // is written at once.
    { "FullQueueWritesADroppedNoteOffAtOnce",
      EngineSetup().withCapacity (4),
      { on (0, 60), off (1, 60), on (2, 61), on (3, 62), on (4, 63), on (5, 64) },
      { off (5, 60), on (1002, 61), on (1003, 62), on (1004, 63), on (1005, 64) } },
    // Capacity 4: controllers give way to notes, the one that came in first each time.
    { "FullQueueControllersGiveWayToNotes",
      EngineSetup().withCapacity (4),
      { cc (0, 1, 0), on (1, 60), cc (2, 1, 2), off (3, 60), on (4, 61), off (5, 61) },
      { on (1001, 60), off (1003, 60), on (1004, 61), off (1005, 61) } },
    { "TheOldestControllerMakesRoomWhereverItWaits",
      EngineSetup().withCapacity (4),
      { on (0, 60), raw (1, { 0xD0, 0x10 }), on (2, 61), on (3, 62), raw (4, { 0xE0, 0x00, 0x50 }) },
      { on (1000, 60), on (1002, 61), on (1003, 62), raw (1004, { 0xE0, 0x00, 0x50 }) } },
    { "AnArrivingControllerGivesWayToWaitingNotes",
      EngineSetup().withCapacity (4),
      { on (0, 60), on (1, 61), on (2, 62), on (3, 63), cc (4, 1, 4), raw (5, { 0xA0, 60, 9 }) },
      { on (1000, 60), on (1001, 61), on (1002, 62), on (1003, 63) } },
    // Capacity 4: each message past the fourth drops the oldest; the kept ones come out whole.
    { "LongMessagesWaitAndTheOldestAreDropped",
      EngineSetup().withCapacity (4),
      { longMessage (0, 0), longMessage (1, 1), longMessage (2, 2), longMessage (3, 3), longMessage (4, 4),
        longMessage (5, 5) },
      { longMessage (1002, 2), longMessage (1003, 3), longMessage (1004, 4), longMessage (1005, 5) } },
    // Slot 3's note id 1 moves 406 samples earlier, before every waiting controller.
    { "NoteMovesBeforeUpTo128WaitingEvents", EngineSetup().withSlot (3).withTimingVarMs (10),
      concat ({ controllers (128, 0), { on (1, 60), off (11, 60) } }),
      concat ({ { on (595, 60), off (605, 60) }, controllers (128, 1000) }) },
    // One more and it waits for its predecessor instead; its note-off still follows it by its length.
    { "MoreThan128SwapsDelayToThePredecessor", EngineSetup().withSlot (3).withTimingVarMs (10),
      concat ({ controllers (129, 0), { on (1, 60), off (11, 60) } }),
      concat ({ controllers (1, 1000), { on (1000, 60) }, controllers (128, 1000, 1), { off (1010, 60) } }) },
};

INSTANTIATE_TEST_SUITE_P (SlotEngine, Scheduling, ::testing::ValuesIn (schedulingCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (SlotEngine, ResetRestartsNoteIdsAndRendersIdentically)
{
    auto engine = makeEngine (EngineSetup().withSlot (2).withTimingVarMs (10));
    const Stream input { on (0, 60), off (100, 60), on (200, 62), off (300, 62), cc (400, 1, 64) };

    const auto first = render (*engine, input, 64, 3000);
    engine->reset();
    EXPECT_EQ (engine->getClock(), 0);
    EXPECT_EQ (SlotEngineTestAccess::nextNoteId (*engine), 1);
    EXPECT_EQ (engine->getNumQueued(), 0);
    EXPECT_EQ (render (*engine, input, 64, 3000), first);

    // Events still waiting at a reset are dropped.
    render (*engine, input, 64, 500);
    engine->reset();
    EXPECT_EQ (engine->getNumQueued(), 0);
    EXPECT_TRUE (render (*engine, {}, 64, 3000).empty());
}

TEST (SlotEngine, NoteLengthsReachTheirQueuedNoteOns)
{
    // Slot 3: id 1 -406, id 2 +194, id 3 -45, so note 62 is placed before note 61.
    auto engine = makeEngine (EngineSetup().withSlot (3).withTimingVarMs (10));
    juce::MidiBuffer out;

    const auto feed = [&] (const Timed& e)
    { engine->enqueue (juce::MidiMessageMetadata (e.bytes.data(), (int)e.bytes.size(), (int)e.time), out); };

    const auto lengthOf = [&] (std::int32_t noteId)
    {
        const auto length = SlotEngineTestAccess::queuedNoteOnLength (*engine, [noteId] (std::int32_t id, int)
                                                                      { return id == noteId; });
        EXPECT_NE (length, -2) << "note " << noteId << " not queued";
        return length;
    };

    feed (on (0, 60));
    feed (on (1, 61));
    feed (on (2, 62));
    EXPECT_EQ (lengthOf (2), -1) << "no length before the note-off";
    feed (off (10, 61));
    feed (off (30, 62));
    EXPECT_EQ (lengthOf (1), -1);
    EXPECT_EQ (lengthOf (2), 9);
    EXPECT_EQ (lengthOf (3), 28);

    // A repeated strike ends the earlier strike's length at the repeat.
    feed (on (50, 60));
    EXPECT_EQ (lengthOf (1), 50);
    EXPECT_EQ (lengthOf (4), -1);
    EXPECT_TRUE (out.isEmpty());
}

// Capacity 8: the lead-in controllers, written before the rest comes in, move the ring's start round,
// so the places the note-on and note-off pass over lie on either side of the ring's end, or not.
TEST (SlotEngine, NotesMovePastWaitingEventsWhereverTheRingStarts)
{
    for (int leadIn = 0; leadIn < 8; ++leadIn)
    {
        auto engine = makeEngine (EngineSetup().withSlot (3).withTimingVarMs (10).withCapacity (8));
        Stream input, expected;

        for (int i = 0; i < leadIn; ++i)
        {
            input.push_back (cc (i, 20, i));
            expected.push_back (cc (1000 + i, 20, i));
        }

        // Note id 1 of slot 3 moves 406 samples earlier, its note-off follows it by the played 10.

        expected.push_back (on (2597, 60));
        expected.push_back (off (2607, 60));

        for (int i = 0; i < 3; ++i)
        {
            input.push_back (cc (2000 + i, 20, i));
            expected.push_back (cc (3000 + i, 20, i));
        }

        input.push_back (on (2003, 60));
        input.push_back (off (2013, 60));
        EXPECT_EQ (render (*engine, input, 64, 3100), expected) << "lead-in " << leadIn;
    }
}

TEST (SlotEngine, ADroppedNoteOnsLengthNeverReachesTheEntryInItsPlace)
{
    // Capacity 4 of notes alone and no offsets: note 62 arrives at a full queue, which drops note 60's
    // note-on for it.
    auto engine = makeEngine (EngineSetup().withCapacity (4));
    juce::MidiBuffer out;

    const auto feed = [&] (const Timed& e)
    { engine->enqueue (juce::MidiMessageMetadata (e.bytes.data(), (int)e.bytes.size(), (int)e.time), out); };

    const auto lengthOfNoteOn = [&] (int note)
    {
        const auto length = SlotEngineTestAccess::queuedNoteOnLength (*engine, [note] (std::int32_t, int number)
                                                                      { return number == note; });
        EXPECT_NE (length, -2) << "note " << note << " not queued";
        return length;
    };

    for (const auto& e : { on (0, 60), on (1, 61), on (2, 63), on (3, 64), on (4, 62) })
        feed (e);

    feed (off (5, 60));
    EXPECT_EQ (lengthOfNoteOn (62), -1) << "note 60's length stays with the dropped note-on";
    feed (off (20, 62));
    EXPECT_EQ (lengthOfNoteOn (62), 16);
    EXPECT_TRUE (out.isEmpty()) << "only note-ons were dropped";
}

TEST (SlotEngine, ResetAfterAnOverflowingReorderedQueueRendersLikeANewEngine)
{
    const auto setup = EngineSetup().withSlot (3).withTimingVarMs (10).withCapacity (16);
    Stream busy;

    // Far more than 16 events inside the window, with notes moving past waiting controllers.
    for (int i = 0; i < 300; ++i)
    {
        const auto t = (juce::int64)i * 5;
        const auto note = 60 + (i / 3) % 8;
        busy.push_back (i % 3 == 0 ? on (t, note) : (i % 3 == 1 ? cc (t, 1, i % 128) : off (t, note)));
    }

    const Stream input { on (0, 60),      cc (5, 1, 10), on (10, 62),  off (100, 60),
                         cc (150, 1, 20), off (200, 62), on (300, 64), off (900, 64) };

    auto used = makeEngine (setup);
    render (*used, busy, 64, 1200);
    used->reset();

    auto fresh = makeEngine (setup);
    const auto expected = render (*fresh, input, 64, 3000);
    ASSERT_EQ (expected.size(), input.size());
    EXPECT_EQ (render (*used, input, 64, 3000), expected);
}

// The queue keeps due times in 32 bits read against the clock: past 2^31 and 2^32 samples (about 12 and
// 24 hours at 48 kHz) the engine writes what it writes from 0, with notes moving past waiting controllers
// across the wrap.
TEST (SlotEngine, RendersAlikeWhereItsClockPassesThirtyTwoBits)
{
    const auto setup = EngineSetup().withSlot (3).withTimingVarMs (10);
    const Stream input { cc (0, 1, 10), on (10, 60),   cc (20, 1, 20), on (30, 62),     off (400, 60),
                         on (500, 61),  off (900, 62), off (950, 61),  cc (1000, 1, 30) };
    const auto expected = render (*makeEngine (setup), input, 64, 3000);
    ASSERT_EQ (expected.size(), input.size());

    for (const auto start : { (juce::int64 (1) << 31) - 1200, (juce::int64 (1) << 32) - 1200 })
    {
        auto engine = makeEngine (setup);
        juce::MidiBuffer idle;

        while (engine->getClock() < start)
            engine->runUntil ((int)std::min<juce::int64> (1 << 30, start - engine->getClock()), idle);

        ASSERT_TRUE (idle.isEmpty());
        Stream shifted = input;

        for (auto& e : shifted)
            e.time += start;

        auto written = render (*engine, shifted, 64, 3000);

        for (auto& e : written)
            e.time -= start;

        EXPECT_EQ (written, expected) << "from " << start;
    }
}

TEST (SlotEngine, TicksKeepTheirOwnGrid)
{
    auto engine = makeEngine ({});
    juce::MidiBuffer out;
    const auto setPhraseOn = [&] (bool on)
    { updateSettings (*engine, [on] (EngineSettings& s) { s.phrase.enabled = on; }); };

    setPhraseOn (true);
    engine->runUntil (1000, out);
    EXPECT_EQ (SlotEngineTestAccess::phraseTickTime (*engine), 1024) << "ticks at 0, 256, 512 and 768";
    EXPECT_EQ (SlotEngineTestAccess::laneTickTime (*engine), 0) << "no lane ticks without a long note or glide";

    // Switched off and on again later, phrase ticks restart at the block's start.
    setPhraseOn (false);
    engine->runUntil (5000, out);
    EXPECT_EQ (SlotEngineTestAccess::phraseTickTime (*engine), 1024);
    setPhraseOn (true);
    engine->runUntil (100, out);
    EXPECT_EQ (SlotEngineTestAccess::phraseTickTime (*engine), 6000 + 256);
    EXPECT_TRUE (out.isEmpty());

    // Lane ticks run while a long note sounds, every 256 samples from its start: the note-on at 6100 is
    // due at 7100, and the ticks at 7356, 7612, 7868 and 8124 lie before the block's end at 8200.
    const Timed noteOn = on (0, 60);
    engine->enqueue (juce::MidiMessageMetadata (noteOn.bytes.data(), 3, 0), out);
    engine->runUntil (100, out);
    engine->runUntil (2000, out);
    EXPECT_EQ (SlotEngineTestAccess::laneTickTime (*engine), 7100 + 5 * 256);
    EXPECT_EQ (engine->getClock(), 8200);
    ASSERT_EQ (out.getNumEvents(), 1) << "no lane is on: the ticks write nothing";
    EXPECT_EQ ((*out.begin()).samplePosition, 7100 - 6200);
}
