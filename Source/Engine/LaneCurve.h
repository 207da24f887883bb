#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vellicor
{
/** One point of a lane curve. position and value are 0..1 after LaneCurve::setPoints; curvature (-1..1)
    bends the segment that starts at this point. */
struct CurvePoint
{
    float position = 0.0f;
    float value = 0.0f;
    float curvature = 0.0f;
};

/** A rise from 30 % to full over the first 35 % of the note, then a straight fall to 55 %. */
constexpr std::array<CurvePoint, 3> defaultLaneCurve {
    { { 0.0f, 0.3f, 0.0f }, { 0.35f, 1.0f, 0.0f }, { 1.0f, 0.55f, 0.0f } }
};

std::vector<CurvePoint> makeDefaultLaneCurve();

/** Evaluates a point list at x without locking; defined for any list, sorted or not. */
float evaluateCurve (const CurvePoint* points, int count, float x);

/** One of the eight curves that every slot engine's lane of the same index draws.

    The audio thread and the message thread read it at once, so every access goes through the spin
    lock, held only for one copy, exchange or evaluation: the methods below take it, do that one thing
    and let it go. Any thread may call them.
*/
class LaneCurve
{
public:
    LaneCurve();
    ~LaneCurve();

    float evaluate (float x) const;

    /** Sorts, clamps and pins the ends outside the lock, then swaps the list in. Numbers that are not
        finite count as 0, so nothing a caller hands over can put a NaN into the engines. */
    void setPoints (std::vector<CurvePoint> newPoints);

    /** A copy of the points, for the message thread (it allocates). */
    std::vector<CurvePoint> getPoints() const;

    /** Copies every point into destination when there are at most maximum of them and returns how many;
        copies nothing and returns 0 when there are more. Never allocates, so the audio thread may call
        it. */
    int copyPoints (CurvePoint* destination, int maximum) const;

private:
    /** Guards points: a writer holds it only to swap the list, a reader to copy or evaluate it. */
    mutable juce::SpinLock lock;
    std::vector<CurvePoint> points;

    JUCE_DECLARE_NON_COPYABLE (LaneCurve)
};
} // namespace vellicor
