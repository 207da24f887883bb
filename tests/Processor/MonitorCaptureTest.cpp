/*
 * Tests the monitor capture of the processor: with capture enabled, each processed block writes
 * MonitorEvent records of the flagged host input and of one monitored slot's output into a ring,
 * and a reader takes them out with read. SetUp attaches a test play head and turns capture on.
 * makeInactive stops the transport and throws away whatever that block recorded. Record times are
 * absolute sample-clock positions, so expectations are built from the clock read before a block
 * plus the event's offset. Within one block, input records come before output records.
 */
#include "ProcessorHarness.h"

#include <cstddef>

using namespace vellicor;
using namespace harness;

// Beside MonitorEvent, so that gtest finds them.
namespace vellicor
{
static bool operator== (const MonitorEvent& a, const MonitorEvent& b)
{
    return a.time == b.time && a.kind == b.kind && a.number == b.number && a.value == b.value && a.channel == b.channel;
}

static void PrintTo (const MonitorEvent& e, std::ostream* os)
{
    *os << "{t=" << e.time << " kind " << (int)e.kind << " #" << (int)e.number << " =" << (int)e.value << " ch"
        << (int)e.channel << "}";
}
} // namespace vellicor

namespace
{
// Narrows number, value and channel to the bytes the record stores; 128, the pitch-bend number,
// still fits in one.
MonitorEvent record (juce::int64 t, MonitorEventKind kind, int number, int value, int channel)
{
    return { t, kind, (std::uint8_t)number, (std::uint8_t)value, (std::uint8_t)channel };
}

class MonitorCaptureTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor.setPlayHead (&head);
        processor.monitor.captureEnabled = true;
    }

    void TearDown() override
    {
        // Detached before the base tear-down, because head is a member of the derived fixture and
        // is destroyed before the processor that points to it.
        processor.setPlayHead (nullptr);
        ProcessorTest::TearDown();
    }

    std::vector<MonitorEvent> drain()
    {
        // Sized to the ring's capacity so that one read can take everything queued, then shrunk to
        // the count that read returns.
        std::vector<MonitorEvent> out (MonitorCapture::capacity);
        out.resize ((size_t)processor.monitor.read (out.data(), (int)out.size()));
        return out;
    }

    /** Stops the transport, so the slots receive the host's MIDI as it is. */
    void makeInactive()
    {
        head.playing = false;
        // A short block lets the processor see the stopped transport, and the drain discards that
        // block's records so that later drains hold only the test's own records.
        process (16);
        drain();
    }

    PlayHead head;
};
} // namespace

TEST (MonitorEventLayout, FieldsInRecordOrder)
{
    // time, an 8-byte integer, leads; the three single-byte fields follow it, and the size is
    // padded to 16, a multiple of time's alignment.
    EXPECT_EQ (offsetof (MonitorEvent, time), 0u);
    EXPECT_EQ (offsetof (MonitorEvent, kind), 8u);
    EXPECT_EQ (offsetof (MonitorEvent, number), 9u);
    EXPECT_EQ (offsetof (MonitorEvent, value), 10u);
    EXPECT_EQ (offsetof (MonitorEvent, channel), 11u);
    EXPECT_EQ (sizeof (MonitorEvent), 16u);
}

TEST_F (MonitorCaptureTest, NothingIsWrittenWhileOffButTheClockRuns)
{
    // Capture is switched off again after SetUp enabled it, while lane 3 is on so that controller
    // 74 would otherwise be recorded.
    processor.monitor.captureEnabled = false;
    setParameter (processor, laneParameterId (3, laneSuffix::on), 1.0f);

    // Lengths include 1 and 0, and the clock still advances by each one: 100 + 1 + 0 + 333 = 434.
    for (int n : { 100, 1, 0, 333 })
        process (n, { { juce::MidiMessage::controllerEvent (1, 74, 5), 0 } });

    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 0);
    EXPECT_EQ (processor.monitor.sampleClock.load(), 434);
}

// A lane on controller 74, window 5 s at 48 kHz: the input record sits where its delayed copy reaches
// the slot, so input and output line up.
TEST_F (MonitorCaptureTest, InputIsShiftedByTheWindowWhileActive)
{
    // 5 s at 48 kHz is a delay of 240000 samples.
    setParameter (processor, parameterIds::window, 5.0f);
    setParameter (processor, laneParameterId (3, laneSuffix::on), 1.0f);
    process (48000);
    ASSERT_EQ (processor.monitor.sampleClock.load(), 48000);

    // Controller 74 at offset 10 is recorded at 48000 + 240000 + 10 = 288010, where its delayed
    // copy will leave the slot; controller 75 is not flagged and gives no record.
    process (4800, { { juce::MidiMessage::controllerEvent (2, 74, 99), 10 },
                     { juce::MidiMessage::controllerEvent (2, 75, 98), 11 } });
    EXPECT_EQ (drain(), (std::vector<MonitorEvent> { record (48000 + 240000 + 10, controllerIn, 74, 99, 2) }));

    // 50 blocks of 4800 take the clock from 48000 to 288000; these blocks are not drained, so the
    // drain below also proves that nothing was written during them.
    while (processor.monitor.sampleClock.load() < 288000)
        process (4800);

    ASSERT_EQ (processor.monitor.sampleClock.load(), 288000);
    process (4800);
    // The block covering 288000 to 292800 emits the slot's copy at 288010, the same time as the
    // input record.
    EXPECT_EQ (drain(), (std::vector<MonitorEvent> { record (288010, controllerOut, 74, 99, 2) }));
}

TEST_F (MonitorCaptureTest, InactiveRecordsAreUnshiftedAndInBufferOrder)
{
    makeInactive();
    const auto base = processor.monitor.sampleClock.load();
    // Lane 0 moves from controller 1 to pitch bend, so controller 1 is no longer flagged, and lane
    // 3 flags controller 74.
    setParameter (processor, laneParameterId (0, laneSuffix::cc), 128.0f);
    setParameter (processor, laneParameterId (3, laneSuffix::on), 1.0f);

    process (64, { { juce::MidiMessage::noteOn (3, 40, (juce::uint8)90), 1 },
                   { juce::MidiMessage::pitchWheel (4, 0x2000), 2 },
                   { juce::MidiMessage::controllerEvent (5, 74, 17), 3 },
                   { juce::MidiMessage::controllerEvent (5, 1, 17), 3 },
                   { juce::MidiMessage (0x92, 40, 0), 4 },
                   { juce::MidiMessage (0x82, 41, 33), 5 },
                   { juce::MidiMessage::aftertouchChange (1, 40, 3), 6 },
                   { juce::MidiMessage::noteOn (16, 0, (juce::uint8)1), 7 } });

    // Pitch wheel 0x2000 is recorded with value 64, its upper seven bits. Controller 1 and
    // aftertouch give no records. 0x92 with velocity 0 is recorded as a note-off of value 0, and
    // 0x82 keeps its release velocity 33. Offsets are kept unshifted.
    EXPECT_EQ (drain(), (std::vector<MonitorEvent> {
                            // host input: flagged controllers and pitch bend only
                            record (base + 2, controllerIn, 128, 64, 4),
                            record (base + 3, controllerIn, 74, 17, 5),
                            // slot 0's output
                            record (base + 1, noteOnOut, 40, 90, 3),
                            record (base + 2, controllerOut, 128, 64, 4),
                            record (base + 3, controllerOut, 74, 17, 5),
                            record (base + 4, noteOffOut, 40, 0, 3),
                            record (base + 5, noteOffOut, 41, 33, 3),
                            record (base + 7, noteOnOut, 0, 1, 16),
                        }));
}

TEST_F (MonitorCaptureTest, FlagsFollowLanesAndPhraseControllers)
{
    makeInactive();

    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, float>> settings;
        // Numbers, with 128 for pitch bend, that must each give one input record and one output
        // record.
        std::vector<int> flagged;
    };

    // Settings build on each other and are never reset: lane 0 stays off after "lane off", phrase
    // controllers 20 to 22 stay set when phrase is turned on, and "followers off" leaves only 20.
    const Case cases[] = {
        { "lane 1 on controller 1 by default", {}, { 1 } },
        { "lane off", { { laneParameterId (0, laneSuffix::on), 0.0f } }, {} },
        { "lane on pitch bend",
          { { laneParameterId (0, laneSuffix::on), 1.0f }, { laneParameterId (0, laneSuffix::cc), 128.0f } },
          { 128 } },
        { "phrase off: its controllers are not flagged",
          { { laneParameterId (0, laneSuffix::on), 0.0f },
            { parameterIds::phraseCc, 20.0f },
            { parameterIds::phraseDepthCc, 21.0f },
            { parameterIds::phraseRateCc, 22.0f } },
          {} },
        { "phrase on", { { parameterIds::phraseOn, 1.0f } }, { 20, 21, 22 } },
        { "followers off",
          { { parameterIds::phraseDepthCc, 128.0f }, { parameterIds::phraseRateCc, 128.0f } },
          { 20 } },
        { "lane on all-notes-off",
          { { laneParameterId (6, laneSuffix::on), 1.0f }, { laneParameterId (6, laneSuffix::cc), 123.0f } },
          { 20, 123 } },
    };

    for (const auto& c : cases)
    {
        for (const auto& [id, value] : c.settings)
            setParameter (processor, id, value);

        // Numbers 0 to 127 are controllers; 128 is a pitch wheel at 0x3FFF, whose upper seven bits
        // give 127, the same value the controllers carry.
        for (int number = 0; number <= 128; ++number)
        {
            const auto message = number == 128 ? juce::MidiMessage::pitchWheel (1, 0x3FFF)
                                               : juce::MidiMessage::controllerEvent (1, number, 127);
            process (8, { { message, 0 } });
            const auto records = drain();

            if (std::find (c.flagged.begin(), c.flagged.end(), number) != c.flagged.end())
            {
                ASSERT_EQ (records.size(), 2u) << c.what << ", #" << number;
                EXPECT_EQ (records[0].kind, controllerIn);
                EXPECT_EQ (records[1].kind, controllerOut);
                EXPECT_EQ (records[1].number, number);
                EXPECT_EQ (records[1].value, 127);
            }
            else
            {
                EXPECT_TRUE (records.empty()) << c.what << ", #" << number;
            }
        }
    }

    // The burst at a change of activity is recorded like any other controller 123 the slot receives.
    head.playing = true;
    // Starting the transport after the inactive cases makes the slot emit controller 123 at value
    // 0 on channels 1 to 16, in channel order at one time, with no input records among them.
    process (8);
    const auto records = drain();
    ASSERT_EQ (records.size(), 16u);

    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_EQ (records[(size_t)ch - 1], record (records[0].time, controllerOut, 123, 0, ch));
}

TEST_F (MonitorCaptureTest, MonitoredSlotIsClampedToARealSlot)
{
    setParameter (processor, parameterIds::timingVar, 100.0f);
    setParameter (processor, parameterIds::window, 0.5f);
    // Only the note is recorded: the held note would otherwise be shaped by the first lane.
    setParameter (processor, laneParameterId (0, laneSuffix::on), 0.0f);

    // Finds the offset of the first note-on in a slot's buffer from the last block, or -1 if there
    // is none; a record's time is that block's start clock plus this offset.
    const auto noteOnPosition = [&] (int slot) -> juce::int64
    {
        for (const auto m : processor.slotMidi[(size_t)slot])
            if (m.getMessage().isNoteOn())
                return m.samplePosition;

        return -1;
    };

    // The window is 24000 samples and notes move by up to 4800, so each note lands in the second block.
    for (const auto& [requested, expected] : { std::pair { 20, 15 }, { -3, 0 }, { 15, 15 }, { 7, 7 } })
    {
        processor.monitor.monitoredSlot = requested;
        process (16, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0 } });
        // The clock at the start of the 48000-sample block in which the delayed note appears.
        const auto start = processor.monitor.sampleClock.load();
        process (48000);
        // If slots 14 and 15 placed the note at the same offset, a clamp to the wrong slot would
        // still match the expected record.
        ASSERT_NE (noteOnPosition (15), noteOnPosition (14)) << "slots are shifted apart";
        ASSERT_GE (noteOnPosition (expected), 0);

        const auto records = drain();
        ASSERT_EQ (records.size(), 1u) << requested;
        EXPECT_EQ (records[0], record (start + noteOnPosition (expected), noteOnOut, 60, 100, 1)) << requested;

        // The note-off and another full block clear the held note and its records, so each
        // iteration's drain holds only its own note-on.
        process (16, { { juce::MidiMessage::noteOff (1, 60), 0 } });
        process (48000);
        drain();
    }
}

TEST_F (MonitorCaptureTest, AFullRingDropsRecordsUntilDrained)
{
    makeInactive();
    // Lane 0 on controller 7 flags every controller 7, and each one also passes to slot 0's
    // output.
    setParameter (processor, laneParameterId (0, laneSuffix::cc), 7.0f);

    // Each controller makes two records, one of kind 0 and one of kind 1: 16800 in six blocks.
    for (int b = 0; b < 6; ++b)
    {
        // Positions i / 2 run from 0 to 699, two events at each, inside the 1024 samples.
        Block block (1024);

        for (int i = 0; i < 1400; ++i)
            block.add (juce::MidiMessage::controllerEvent (1, 7, i % 128), i / 2);

        processor.processBlock (block.audio, block.midi);
    }

    // Of the ring's 16384 entries, the fifo lets 16383 be used; the 16800 records exceed that, and
    // the surplus is dropped instead of overwriting the oldest records.
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 16383);

    // Both records of this controller are dropped, since the ring has no room left.
    process (8, { { juce::MidiMessage::controllerEvent (1, 7, 1), 0 } });
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 16383) << "no room, the records are lost";

    std::vector<MonitorEvent> some (100);
    // Records come out oldest first: the first block's input records lead, with values i % 128
    // from 0 to 99.
    EXPECT_EQ (processor.monitor.read (some.data(), 100), 100);
    EXPECT_EQ (some[0].kind, controllerIn);
    EXPECT_EQ (some[0].value, 0);
    EXPECT_EQ (some[99].value, 99);

    const auto base = processor.monitor.sampleClock.load();
    process (8, { { juce::MidiMessage::controllerEvent (1, 7, 55), 4 } });
    // Reading 100 records freed 100 entries, and the new controller's two records fit: 16383 - 100
    // + 2 = 16285.
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 16383 - 100 + 2);

    const auto all = drain();
    ASSERT_EQ (all.size(), 16285u);
    EXPECT_EQ (all[all.size() - 2], record (base + 4, controllerIn, 7, 55, 1));
    EXPECT_EQ (all.back(), record (base + 4, controllerOut, 7, 55, 1));
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 0);
}
