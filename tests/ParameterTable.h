/*
 * Builds the list a test checks the processor's parameters against: seventeen global parameters,
 * then one volume per slot, then seven per lane, 89 in all. Slot and lane IDs count from 0 while
 * display names count from 1, so slot0_vol is shown as "Slot 1 volume" and lane2_min as "Lane 3
 * Min".
 */
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The plug-in's 89 parameters as a host lists them: ID, display name and the range of the value the
    parameter tree holds (start, end, step, skew), in registration order. On/off parameters range over
    0 .. 1 in steps of 1, whole-number and choice parameters over their values in steps of 1. */
struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    juce::NormalisableRange<float> range;
};

inline std::vector<ExpectedParameter> expectedParameters()
{
    /* A step of 1 over 0..1 leaves only the values 0 and 1. */
    const auto onOff = juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f);
    /* Whole-number ranges step by 1 with no skew, so whole (0, 128) holds 129 values. */
    const auto whole = [] (int minValue, int maxValue)
    { return juce::NormalisableRange<float> ((float)minValue, (float)maxValue, 1.0f); };
    /* A skew of 2.5 gives the upper end more of the normalised range: its middle lands at 0.5^0.4
       ≈ 0.758 of the span, about -10 dB. */
    const auto volume = juce::NormalisableRange<float> (-60.0f, 6.0f, 0.1f, 2.5f);

    std::vector<ExpectedParameter> table {
        { "window", "Window", { 0.5f, 10.0f, 0.01f, 1.0f } },
        { "threshold", "Long-note threshold", { 10.0f, 5000.0f, 1.0f, 0.4f } },
        { "playback_only", "Playback only", onOff },
        { "multicore", "Multi-core rendering", onOff },
        { "timing_var", "Ensemble timing", whole (0, 100) },
        { "phrase_on", "Phrase humanize", onOff },
        { "phrase_cc", "Phrase CC", whole (0, 127) },
        { "phrase_gap", "Phrase note gap", { 10.0f, 1000.0f, 1.0f, 0.5f } },
        { "phrase_silence", "Phrase silence", { 100.0f, 5000.0f, 10.0f, 0.5f } },
        { "phrase_octave", "Phrase scale per octave", whole (0, 100) },
        { "phrase_variation", "Phrase variation", whole (0, 100) },
        { "phrase_depth_cc", "Vibrato depth CC", whole (0, 128) },
        { "phrase_depth_scale", "Vibrato depth scale", whole (0, 200) },
        { "phrase_rate_cc", "Vibrato rate CC", whole (0, 128) },
        { "phrase_rate_scale", "Vibrato rate scale", whole (0, 200) },
        { "phrase_low", "Keyswitch threshold", whole (0, 127) },
        { "master_vol", "Master volume", volume },
    };

    /* The sixteen slot volumes follow the globals, in slot order. */
    for (int slot = 0; slot < 16; ++slot)
        table.push_back (
            { "slot" + juce::String (slot) + "_vol", "Slot " + juce::String (slot + 1) + " volume", volume });

    /* One per-lane parameter: its ID suffix, the label put after "Lane N", and its range. */
    struct LaneRow
    {
        const char* suffix;
        const char* label;
        juce::NormalisableRange<float> range;
    };

    const LaneRow laneRows[] = { { "on", "On", onOff },
                                 { "cc", "Target", whole (0, 128) },
                                 { "mode", "Mode", whole (0, 1) },
                                 { "min", "Min", whole (0, 127) },
                                 { "max", "Max", whole (0, 127) },
                                 { "glide", "Glide", whole (0, 500) },
                                 { "variation", "Variation", whole (0, 100) } };

    /* Lane-major order: all seven rows of lane 0, then all seven of lane 1, and so on up to lane
       7. */
    for (int lane = 0; lane < 8; ++lane)
        for (const auto& row : laneRows)
            table.push_back ({ "lane" + juce::String (lane) + "_" + row.suffix,
                               "Lane " + juce::String (lane + 1) + " " + row.label, row.range });

    return table;
}
