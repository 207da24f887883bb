/*
 * Renders one fixed input through five scenarios and reduces each slot's stream to an event count
 * and a 64-bit FNV-1a hash, one text line per slot. Those lines are then compared in order with a
 * stored table. Scenario holds the settings, and configure applies them to a fresh processor
 * before it renders. Setting VH_WRITE_GOLDEN_STREAMS writes the lines to that file and skips the
 * comparison, so the same code that checks the table also regenerates it.
 */
#include "NamedFields.h"
#include "ProcessorHarness.h"
#include "RandomMidi.h"

#include <cstdint>
#include <cstdlib>
#include <map>

using namespace vellicor;
using namespace harness;

// Every slot stream of a few fully shaped renders, held against streams recorded before the engine and
// rack were reorganised: a rework of the code must not move a single byte or sample of any slot's MIDI.
// VH_WRITE_GOLDEN_STREAMS=<file> writes the table anew instead of comparing.
namespace
{
/** A render's settings; each with... names what differs from every lane and phrase shaping on at 512. */
struct Scenario
{
    explicit Scenario (const char* nameToUse)
        : name (nameToUse)
    {
    }

    const char* name;
    int blockSize = 512;
    float window = 0.5f;
    float threshold = 100.0f;
    int timingVar = 30;
    bool phraseOn = true;
    int phraseLow = 12;
    bool customCurves = true;

    Scenario withBlockSize (int v) const { return testkit::withMember (*this, &Scenario::blockSize, v); }
    Scenario withWindow (float v) const { return testkit::withMember (*this, &Scenario::window, v); }
    Scenario withThreshold (float v) const { return testkit::withMember (*this, &Scenario::threshold, v); }
    Scenario withTimingVar (int v) const { return testkit::withMember (*this, &Scenario::timingVar, v); }
    Scenario withPhraseOn (bool v) const { return testkit::withMember (*this, &Scenario::phraseOn, v); }
    Scenario withPhraseLow (int v) const { return testkit::withMember (*this, &Scenario::phraseLow, v); }
    Scenario withCustomCurves (bool v) const { return testkit::withMember (*this, &Scenario::customCurves, v); }
};

// Lines are compared by index, so a scenario added anywhere but the end shifts every later line,
// and the table must be written anew.
const Scenario scenarios[] = {
    Scenario ("defaults-window-0.5")
        .withThreshold (500.0f)
        .withTimingVar (0)
        .withPhraseOn (false)
        .withCustomCurves (false),
    Scenario ("all-shaping-512"),
    Scenario ("all-shaping-37").withBlockSize (37),
    Scenario ("keyswitches-wide-ensemble")
        .withBlockSize (256)
        .withWindow (1.0f)
        .withThreshold (50.0f)
        .withTimingVar (100)
        .withPhraseLow (40),
    Scenario ("long-window-small-blocks")
        .withBlockSize (64)
        .withWindow (2.0f)
        .withThreshold (300.0f)
        .withTimingVar (10)
        .withCustomCurves (false),
};

// One FNV-1a step per byte: xor the byte in, then multiply by the 64-bit FNV prime. h carries
// across calls, so several fields chain into one hash.
std::uint64_t fnv1a (std::uint64_t h, const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 0x100000001B3ull;

    return h;
}

// Each event adds its time as 8 bytes, its length as 4, then its bytes; the length keeps [A][BC]
// and [AB][C] from hashing alike. The in-memory bytes of time and size are hashed, so the result
// depends on the machine's byte order.
std::uint64_t hashStream (const Stream& stream)
{
    auto h = 0xCBF29CE484222325ull;

    for (const auto& e : stream)
    {
        const auto time = (std::int64_t)e.time;
        h = fnv1a (h, &time, sizeof (time));
        const auto size = (std::uint32_t)e.bytes.size();
        h = fnv1a (h, &size, sizeof (size));
        h = fnv1a (h, e.bytes.data(), e.bytes.size());
    }

    return h;
}

/** Long notes with controller and pitch-bend sweeps over them, keyswitches and re-struck notes, then
    dense random MIDI of every kind. */
Stream scenarioInput (juce::int64 length)
{
    // A fixed seed gives every run and every scenario the same input.
    juce::Random random (20261216);
    auto s = randommidi::events (random, length / 2, 2500);
    const auto second = length / 2;

    for (int i = 0; i < 40; ++i)
    {
        // Phrases start 4000 samples apart with up to 499 of jitter, so the last starts by second
        // + 156499 and its note-off comes at most 30999 later.
        const auto t = second + i * 4000 + random.nextInt (500);
        const auto ch = 1 + (i % 3);
        const auto note = 30 + random.nextInt (70);
        const auto add = [&s] (juce::int64 at, const juce::MidiMessage& m) { s.push_back (toTimed (at, m)); };

        add (t, juce::MidiMessage::noteOn (ch, note, (juce::uint8) (20 + random.nextInt (100))));
        add (t + 1000 + random.nextInt (30000), juce::MidiMessage::noteOff (ch, note));

        if (i % 5 == 0)
            add (t + 200, juce::MidiMessage::noteOn (ch, note, (juce::uint8)90)); // struck again while held

        if (i % 4 == 0)
            add (t - 50, juce::MidiMessage::noteOn (ch, random.nextInt (40), (juce::uint8)64)); // keyswitch

        // Twelve each of CC 1, CC 11 and pitch bend, spaced 300, 310 and 290 samples, so the three
        // sweeps drift apart over 3190 to 3410 samples.
        for (int k = 0; k < 12; ++k)
        {
            add (t + k * 300, juce::MidiMessage::controllerEvent (ch, 1, random.nextInt (128)));
            add (t + k * 310, juce::MidiMessage::controllerEvent (ch, 11, random.nextInt (128)));
            add (t + k * 290, juce::MidiMessage::pitchWheel (ch, random.nextInt (16384)));
        }
    }

    // Keyswitches land 50 samples before their note and note-offs far ahead of it, so the events
    // are sorted by time before rendering.
    return sortedByTime (std::move (s));
}

// Sets the parameters first, then, unless customCurves is off, all eight lanes and their curves.
// With phraseOn off, both vibrato controllers are set to 128, which the engines read as Off.
void configure (VellicorHostProcessor& processor, const Scenario& sc)
{
    setParameter (processor, parameterIds::window, sc.window);
    setParameter (processor, parameterIds::threshold, sc.threshold);
    setParameter (processor, parameterIds::timingVar, (float)sc.timingVar);
    setParameter (processor, parameterIds::phraseOn, sc.phraseOn ? 1.0f : 0.0f);
    setParameter (processor, parameterIds::phraseLow, (float)sc.phraseLow);
    setParameter (processor, parameterIds::phraseCc, 11.0f);
    setParameter (processor, parameterIds::phraseVariation, 40.0f);
    setParameter (processor, parameterIds::phraseDepthCc, sc.phraseOn ? 21.0f : 128.0f);
    setParameter (processor, parameterIds::phraseDepthScale, 150.0f);
    setParameter (processor, parameterIds::phraseRateCc, sc.phraseOn ? 22.0f : 128.0f);
    setParameter (processor, parameterIds::phraseRateScale, 60.0f);

    if (! sc.customCurves)
        return;

    // CC 11 is the target of both lane 1 and lane 6, and 128 is lane 2's.
    const int targets[] = { 1, 11, 128, 2, 7, 74, 11, 64 };

    for (int j = 0; j < 8; ++j)
    {
        setParameter (processor, laneParameterId (j, laneSuffix::on), 1.0f);
        setParameter (processor, laneParameterId (j, laneSuffix::cc), (float)targets[j]);
        setParameter (processor, laneParameterId (j, laneSuffix::mode), (float)(j % 2));
        // The minimum is 5j and the maximum 127 - 7j, so lane 7 ranges from 35 to 78.
        setParameter (processor, laneParameterId (j, laneSuffix::min), (float)(j * 5));
        setParameter (processor, laneParameterId (j, laneSuffix::max), (float)(127 - j * 7));
        setParameter (processor, laneParameterId (j, laneSuffix::glide), (float)(j * 60));
        setParameter (processor, laneParameterId (j, laneSuffix::variation), (float)(j * 14));

        // Four curve points per lane, the first and third shifted by the lane index so no two
        // lanes share a curve.
        processor.laneCurves[(size_t)j].setPoints ({ { 0.0f, 0.1f * (float)j, 0.3f },
                                                     { 0.25f, 0.9f, -0.6f },
                                                     { 0.6f, 0.4f + 0.05f * (float)j, 0.8f },
                                                     { 1.0f, 0.2f, 0.0f } });
    }
}

juce::File goldenFile()
{
    return juce::File (VH_TEST_DATA_DIR).getChildFile ("GoldenStreams.txt");
}
} // namespace

TEST (GoldenStreams, EverySlotStreamIsUnchanged)
{
    constexpr double sampleRate = 48000.0;
    constexpr juce::int64 length = 480000;
    // The input ends 96000 samples (2 s at 48 kHz) before the render does, the longest window
    // among the scenarios; with second = 192000, the last note-off falls by 379498, inside the
    // 384000-sample input.
    const auto input = scenarioInput (length - 96000);
    juce::StringArray lines;

    for (const auto& sc : scenarios)
    {
        globalDisabled = false;
        // A fresh processor for each scenario, so no render depends on the scenarios before it.
        VellicorHostProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, sc.blockSize);
        processor.prepareToPlay (sampleRate, sc.blockSize);
        configure (processor, sc);
        const auto slots = renderSlots (processor, input, sc.blockSize, length);

        // One line per slot: scenario name, slot, event count and hash in hex. The count makes a
        // mismatch easier to read than the hash alone.
        for (int s = 0; s < numSlots; ++s)
            lines.add (juce::String (sc.name) + " " + juce::String (s) + " " +
                       juce::String ((juce::int64)slots[(size_t)s].size()) + " " +
                       juce::String::toHexString ((juce::int64)hashStream (slots[(size_t)s])));
    }

    // Writing replaces the comparison; the test is skipped, so a regenerated table is never
    // checked in the same run.
    if (const auto* target = std::getenv ("VH_WRITE_GOLDEN_STREAMS"))
    {
        ASSERT_TRUE (juce::File (target).replaceWithText (lines.joinIntoString ("\n") + "\n"));
        GTEST_SKIP() << "wrote " << target;
    }

    juce::StringArray expected;
    expected.addLines (goldenFile().loadFileAsString());
    expected.removeEmptyStrings();
    // The line counts must match before the lines are compared one by one; a missing file loads as
    // empty and fails here with its path.
    ASSERT_EQ (expected.size(), lines.size()) << goldenFile().getFullPathName();

    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], expected[i]);
}
