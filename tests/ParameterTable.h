#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The plug-in's 89 parameters as a host lists them: ID and display name, in registration order. */
struct ExpectedParameter
{
    juce::String id;
    juce::String name;
};

inline std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> table {
        { "window", "Window" },
        { "threshold", "Long-note threshold" },
        { "playback_only", "Playback only" },
        { "multicore", "Multi-core rendering" },
        { "timing_var", "Ensemble timing" },
        { "phrase_on", "Phrase humanize" },
        { "phrase_cc", "Phrase CC" },
        { "phrase_gap", "Phrase note gap" },
        { "phrase_silence", "Phrase silence" },
        { "phrase_octave", "Phrase scale per octave" },
        { "phrase_variation", "Phrase variation" },
        { "phrase_depth_cc", "Vibrato depth CC" },
        { "phrase_depth_scale", "Vibrato depth scale" },
        { "phrase_rate_cc", "Vibrato rate CC" },
        { "phrase_rate_scale", "Vibrato rate scale" },
        { "phrase_low", "Keyswitch threshold" },
        { "master_vol", "Master volume" },
    };

    for (int slot = 0; slot < 16; ++slot)
        table.push_back ({ "slot" + juce::String (slot) + "_vol", "Slot " + juce::String (slot + 1) + " volume" });

    const std::pair<const char*, const char*> laneRows[] = {
        { "on", "On" },   { "cc", "Target" },   { "mode", "Mode" },          { "min", "Min" },
        { "max", "Max" }, { "glide", "Glide" }, { "variation", "Variation" }
    };

    for (int lane = 0; lane < 8; ++lane)
        for (const auto& [suffix, label] : laneRows)
            table.push_back (
                { "lane" + juce::String (lane) + "_" + suffix, "Lane " + juce::String (lane + 1) + " " + label });

    return table;
}
