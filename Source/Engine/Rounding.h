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

/** Whole milliseconds in samples at the engine's rate, rounded half away from zero. Each lane converts
    its glide time on every block, so this stays inline: it gives what std::llround gives for any product
    below 2^52 samples, where the fraction left after truncation is exact. */
inline std::int64_t millisecondsToSamples (int ms, double sampleRate)
{
    const auto x = (double)ms * 0.001 * sampleRate;
    const auto whole = (std::int64_t)x; // toward zero
    const auto rest = x - (double)whole;
    return rest >= 0.5 ? whole + 1 : (rest <= -0.5 ? whole - 1 : whole);
}
} // namespace vellicor
