#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace vellicor
{
/** Rounds half away from zero without a library call: truncates, then steps by the fraction left, which
    is exact while x is below 2^24 (float) or 2^52 (double) in magnitude. */
template <typename Integer, typename Real>
inline Integer roundHalfAwayTo (Real x)
{
    const auto whole = (Integer)x; // toward zero
    const auto rest = x - (Real)whole;
    return rest >= (Real)0.5 ? whole + 1 : (rest <= (Real)-0.5 ? whole - 1 : whole);
}

/** Rounds half away from zero, exactly as std::lroundf does for the magnitudes lane and phrase values
    reach (well below 2^24), but without a library call on every value. */
inline long roundHalfAway (float x)
{
    return roundHalfAwayTo<long> (x);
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
    return roundHalfAwayTo<std::int64_t> ((double)ms * 0.001 * sampleRate);
}
} // namespace vellicor
