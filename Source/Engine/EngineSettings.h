#pragma once

#include "Common/Constants.h"

#include <array>
#include <cstdint>

namespace vellicor
{
/** The copies of one lane's seven parameters. */
struct LaneSettings
{
    static constexpr int pitchBendTarget = 128;
    static constexpr int scaleMode = 1;

    bool enabled = false;
    int target = 1; // controller 0..127, 128 = pitch bend
    int mode = 0;   // 0 Replace, 1 Scale
    int minValue = 0;
    int maxValue = 127; // may lie below minValue: the curve is then drawn upside down
    int glideMs = 30;   // 0 switches every glide of the lane off
    int variation = 0;  // per-note curve variation in percent

    bool isPitchBend() const { return target == pitchBendTarget; }
};

/** The copies of the phrase parameters. */
struct PhraseSettings
{
    bool enabled = false;
    int controller = 1;
    int gapMs = 100;
    int silenceMs = 1000;
    int octavePercent = 25;
    int lowNote = 12; // notes below it are keyswitches, ignored by phrases and lanes
    int variationPercent = 0;
    int depthController = -1; // -1 = Off
    int depthScale = 100;
    int rateController = -1; // -1 = Off
    int rateScale = 100;
};

/** Everything a slot engine takes from the parameters, filled by block processing once per block from
    the raw parameter values and handed to every engine on the audio thread, before it schedules or runs
    anything. A plain value: the thread that fills it is the only one that reads it. */
struct EngineSettings
{
    std::int64_t windowSamples = 1;    // the look-ahead window
    std::int64_t thresholdSamples = 1; // the shortest long note
    int timingVarMs = 0;               // the largest ensemble offset
    PhraseSettings phrase;
    std::array<LaneSettings, numLanes> lanes {};
};
} // namespace vellicor
