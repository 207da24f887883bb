/*
 * Checks the parameter helpers and the processor's parameter layout: note-name parsing and
 * printing, the reading of controller values, id building, the full list of 89 parameters compared
 * against a table, and the snapping of on/off parameters to exactly 0 or 1.
 */
#include "Processor/Parameters.h"
#include "ParameterTable.h"
#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellicor;

TEST (Parameters, ParseNoteNameCases)
{
    // Octave 4 holds note 60 and C-1 is 0. The letter is case-blind, but a flat is only a
    // lowercase b, so "DB4" fails while "bb4" is 70. Accidentals cross octaves (Cb4 is 59, B#3 is
    // 60), and "C-0" and "C04" read as octaves 0 and 4. A result outside 0 to 127 (G#9, Cb-1), and
    // any malformed or overflowing text, gives -1.
    const std::pair<const char*, int> cases[] = {
        { "C4", 60 },   { "c4", 60 },  { "  C4 ", 60 }, { "D#4", 63 },          { "Eb4", 63 }, { "Cb4", 59 },
        { "E#4", 65 },  { "B#3", 60 }, { "C-1", 0 },    { "C-0", 12 },          { "C04", 60 }, { "G9", 127 },
        { "A0", 21 },   { "bb4", 70 }, { "G#9", -1 },   { "Cb-1", -1 },         { "C-2", -1 }, { "", -1 },
        { "   ", -1 },  { "C", -1 },   { "C-", -1 },    { "H4", -1 },           { "C 4", -1 }, { "C+4", -1 },
        { "C--1", -1 }, { "C4x", -1 }, { "DB4", -1 },   { "C99999999999", -1 }, { "C#", -1 },  { "4", -1 },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (parseNoteName (text), expected) << '"' << text << '"';
}

TEST (Parameters, TextFunctions)
{
    // 128 is the off value of a follower controller; the second argument changes none of these
    // texts.
    EXPECT_EQ (followerCcToText (128, 0), "Off");
    EXPECT_EQ (followerCcToText (0, 0), "CC 0");
    EXPECT_EQ (followerCcToText (1, 2), "CC 1");
    EXPECT_EQ (laneTargetToText (128, 0), "Pitch bend");
    EXPECT_EQ (laneTargetToText (74, 0), "CC 74");
    EXPECT_EQ (laneTargetToText (0, 0), "CC 0");
    EXPECT_EQ (noteNumberToText (60, 0), "C4");
    EXPECT_EQ (noteNumberToText (0, 0), "C-1");
    EXPECT_EQ (noteNumberToText (12, 0), "C0");
    EXPECT_EQ (noteNumberToText (127, 0), "G9");
    EXPECT_EQ (noteNumberToText (61, 0), "C#4");
    EXPECT_EQ (noteNumberToText (128, 0), "");
    EXPECT_EQ (noteNumberToText (-1, 0), "");
    // Text that does not parse reads as 12 rather than failing, as "H4" and the empty string show.
    EXPECT_EQ (noteTextToNumber ("D#4"), 63);
    EXPECT_EQ (noteTextToNumber ("H4"), 12);
    EXPECT_EQ (noteTextToNumber (""), 12);
}

TEST (Parameters, FollowerControllerReading)
{
    EXPECT_EQ (ccParameterToInt (128.0f), -1);
    // Values are truncated toward zero, so 127.5 gives 127 and 12.9 gives 12; only 128 maps to -1.
    EXPECT_EQ (ccParameterToInt (127.5f), 127);
    EXPECT_EQ (ccParameterToInt (127.0f), 127);
    EXPECT_EQ (ccParameterToInt (0.0f), 0);
    EXPECT_EQ (ccParameterToInt (12.9f), 12);
}

TEST (Parameters, IdBuilders)
{
    EXPECT_EQ (laneParameterId (3, "glide"), "lane3_glide");
    EXPECT_EQ (laneParameterId (7, "variation"), "lane7_variation");
    // The builders do no range check, so a negative lane and slot 99 still produce ids.
    EXPECT_EQ (laneParameterId (-2, "on"), "lane-2_on");
    EXPECT_EQ (slotVolumeParameterId (0), "slot0_vol");
    EXPECT_EQ (slotVolumeParameterId (15), "slot15_vol");
    EXPECT_EQ (slotVolumeParameterId (99), "slot99_vol");
}

TEST (Parameters, LayoutOrderIdsAndNames)
{
    VellicorHostProcessor processor;
    const auto& params = processor.getParameters();
    const auto expected = expectedParameters();

    // Both counts are checked first so that the indexed loop below stays within the table.
    ASSERT_EQ (params.size(), 89);
    ASSERT_EQ (expected.size(), 89u);

    for (int i = 0; i < params.size(); ++i)
    {
        // Every parameter must be a ranged one. Names are compared at up to 100 characters, range
        // ends exactly, and interval and skew within float tolerance.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[(size_t)i].id) << "parameter " << i;
        EXPECT_EQ (p->getName (100), expected[(size_t)i].name) << "parameter " << i;
        EXPECT_EQ (p->getVersionHint(), 1);

        const auto& range = p->getNormalisableRange();
        const auto& expectedRange = expected[(size_t)i].range;
        EXPECT_EQ (range.start, expectedRange.start) << "parameter " << i;
        EXPECT_EQ (range.end, expectedRange.end) << "parameter " << i;
        EXPECT_FLOAT_EQ (range.interval, expectedRange.interval) << "parameter " << i;
        EXPECT_FLOAT_EQ (range.skew, expectedRange.skew) << "parameter " << i;
    }
}

// An on/off parameter holds exactly 0 or 1: a value in between, as a host's automation writes it, is
// snapped as it is set, and the parameter tree's value agrees with it.
TEST (Parameters, OnOffParametersHoldExactlyZeroOrOne)
{
    VellicorHostProcessor processor;
    juce::StringArray onOffIds { "playback_only", "multicore", "phrase_on" };

    for (int lane = 0; lane < 8; ++lane)
        onOffIds.add (laneParameterId (lane, "on"));

    struct Case
    {
        float written, held;
    };

    // 0.5 snaps up, while 0.49999997, the float just below it, snaps down; NaN is held as 0.
    const Case cases[] = { { 0.7f, 1.0f },    { 0.5f, 1.0f }, { 0.49999997f, 0.0f }, { 0.3f, 0.0f },
                           { 1.0e-7f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f },        { std::nanf (""), 0.0f } };

    for (const auto& id : onOffIds)
    {
        SCOPED_TRACE (id);
        auto& p = *processor.parameters.getParameter (id);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.written);

            // Each write starts from both 0 and 1, so the snapped value cannot depend on the
            // earlier state.
            for (auto before : { 0.0f, 1.0f })
            {
                // As the VST3 client sets it from the host's value, and as a notifying set does.
                p.setValueNotifyingHost (before);
                p.setValue (c.written);
                EXPECT_EQ (p.getValue(), c.held) << "after " << before;

                p.setValueNotifyingHost (before);
                p.setValueNotifyingHost (c.written);
                EXPECT_EQ (p.getValue(), c.held) << "after " << before << ", notifying";
                // The raw value the processor reads agrees with the parameter's own value.
                EXPECT_EQ (processor.parameters.getRawParameterValue (id)->load(), c.held);
            }
        }
    }
}
