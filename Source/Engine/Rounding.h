#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace vellicor
{
/** Rounds half away from zero, exactly as std::lroundf does for the magnitudes lane and phrase values
    reach (well below 2^24), but without a library call on every value. */
inline long roundHalfAway (float x)
{
    const auto whole = (long)x; // toward zero
    const auto rest = x - (float)whole;
    return rest >= 0.5f ? whole + 1 : (rest <= -0.5f ? whole - 1 : whole);
}

/** A controller value: 0..127. */
inline int clampController (long v)
{
    return (int)juce::jlimit (0L, 127L, v);
}

/** A pitch-bend value: 0..16383. */
inline int clampPitchBend (long v)
{
    return (int)juce::jlimit (0L, 16383L, v);
}

/** Whole milliseconds in samples at the engine's rate. */
inline std::int64_t millisecondsToSamples (int ms, double sampleRate)
{
    return std::llround ((double)ms * 0.001 * sampleRate);
}
} // namespace vellicor
