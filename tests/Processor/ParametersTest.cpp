#include "Processor/Parameters.h"
#include "ParameterTable.h"
#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

using namespace vellicor;

TEST (Parameters, ParseNoteNameCases)
{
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
    EXPECT_EQ (noteTextToNumber ("D#4"), 63);
    EXPECT_EQ (noteTextToNumber ("H4"), 12);
    EXPECT_EQ (noteTextToNumber (""), 12);
}

TEST (Parameters, FollowerControllerReading)
{
    EXPECT_EQ (ccParameterToInt (128.0f), -1);
    EXPECT_EQ (ccParameterToInt (127.5f), 127);
    EXPECT_EQ (ccParameterToInt (127.0f), 127);
    EXPECT_EQ (ccParameterToInt (0.0f), 0);
    EXPECT_EQ (ccParameterToInt (12.9f), 12);
}

TEST (Parameters, IdBuilders)
{
    EXPECT_EQ (laneParameterId (3, "glide"), "lane3_glide");
    EXPECT_EQ (laneParameterId (7, "variation"), "lane7_variation");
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

    ASSERT_EQ (params.size(), 89);
    ASSERT_EQ (expected.size(), 89u);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[(size_t)i].id) << "parameter " << i;
        EXPECT_EQ (p->getName (100), expected[(size_t)i].name) << "parameter " << i;
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

TEST (Parameters, RangesDefaultsAndLabels)
{
    VellicorHostProcessor processor;

    struct Case
    {
        const char* id;
        float start, end, interval, skew;
        float defaultValue;
        const char* label;
    };

    const Case cases[] = {
        { "window", 0.5f, 10.0f, 0.01f, 1.0f, 5.0f, "s" },
        { "threshold", 10.0f, 5000.0f, 1.0f, 0.4f, 500.0f, "ms" },
        { "playback_only", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "" },
        { "multicore", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "" },
        { "timing_var", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "ms" },
        { "phrase_on", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
        { "phrase_cc", 0.0f, 127.0f, 1.0f, 1.0f, 1.0f, "" },
        { "phrase_gap", 10.0f, 1000.0f, 1.0f, 0.5f, 100.0f, "ms" },
        { "phrase_silence", 100.0f, 5000.0f, 10.0f, 0.5f, 1000.0f, "ms" },
        { "phrase_octave", 0.0f, 100.0f, 1.0f, 1.0f, 70.0f, "" },
        { "phrase_variation", 0.0f, 100.0f, 1.0f, 1.0f, 10.0f, "" },
        { "phrase_depth_cc", 0.0f, 128.0f, 1.0f, 1.0f, 128.0f, "" },
        { "phrase_depth_scale", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, "%" },
        { "phrase_rate_cc", 0.0f, 128.0f, 1.0f, 1.0f, 128.0f, "" },
        { "phrase_rate_scale", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, "%" },
        { "phrase_low", 0.0f, 127.0f, 1.0f, 1.0f, 12.0f, "" },
        { "master_vol", -60.0f, 6.0f, 0.1f, 2.5f, 0.0f, "dB" },
        { "slot0_vol", -60.0f, 6.0f, 0.1f, 2.5f, 0.0f, "dB" },
        { "slot15_vol", -60.0f, 6.0f, 0.1f, 2.5f, 0.0f, "dB" },
        { "lane0_on", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "" },
        { "lane1_on", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
        { "lane7_on", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
        { "lane0_mode", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
        { "lane2_min", 0.0f, 127.0f, 1.0f, 1.0f, 0.0f, "" },
        { "lane2_max", 0.0f, 127.0f, 1.0f, 1.0f, 127.0f, "" },
        { "lane5_glide", 0.0f, 500.0f, 1.0f, 1.0f, 30.0f, "" },
        { "lane6_variation", 0.0f, 100.0f, 1.0f, 1.0f, 25.0f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.parameters.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start);
        EXPECT_FLOAT_EQ (range.end, c.end);
        EXPECT_FLOAT_EQ (range.interval, c.interval);
        EXPECT_FLOAT_EQ (range.skew, c.skew);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.defaultValue);
        EXPECT_EQ (p->getLabel(), c.label);
    }

    const int targetDefaults[] = { 1, 11, 7, 74, 2, 71, 91, 93 };

    for (int lane = 0; lane < 8; ++lane)
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (laneParameterId (lane, "cc"))->load(),
                         (float)targetDefaults[lane]);

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("lane3_mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, (juce::StringArray { "Replace", "Scale" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter ("phrase_on")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (processor.parameters.getParameter ("lane0_glide")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter ("window")), nullptr);
}

TEST (Parameters, TextsAsTheHostShowsThem)
{
    VellicorHostProcessor processor;
    const auto text = [&] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        return p->getText (p->convertTo0to1 (value), 1024);
    };

    EXPECT_EQ (text ("phrase_depth_cc", 128.0f), "Off");
    EXPECT_EQ (text ("phrase_rate_cc", 0.0f), "CC 0");
    EXPECT_EQ (text ("lane0_cc", 128.0f), "Pitch bend");
    EXPECT_EQ (text ("lane3_cc", 74.0f), "CC 74");
    EXPECT_EQ (text ("phrase_low", 0.0f), "C-1");
    EXPECT_EQ (text ("phrase_low", 127.0f), "G9");
    EXPECT_EQ (text ("lane0_mode", 1.0f), "Scale");

    auto* low = processor.parameters.getParameter ("phrase_low");
    EXPECT_FLOAT_EQ (low->convertFrom0to1 (low->getValueForText ("Eb4")), 63.0f);
    EXPECT_FLOAT_EQ (low->convertFrom0to1 (low->getValueForText ("nonsense")), 12.0f);
}
