/*
 * Keeps one lane curve's point list behind a spin lock and evaluates bent segments over it.
 * setPoints cleans a list outside the lock and then swaps it in. evaluate and copyPoints read
 * under the lock without allocating, and getPoints copies the list for callers that may allocate.
 */
#include "LaneCurve.h"

#include <algorithm>
#include <cmath>

namespace vellicor
{
std::vector<CurvePoint> makeDefaultLaneCurve()
{
    return { defaultLaneCurve.begin(), defaultLaneCurve.end() };
}

float evaluateCurve (const CurvePoint* p, int count, float x)
{
    if (count < 1)
        return 0.0f;

    if (x <= p[0].position)
        return p[0].value;

    if (x >= p[count - 1].position)
        return p[count - 1].value;

    if (count < 2)
        return p[count - 1].value;

    int i = 0;

    // Finds the segment whose end reaches x; the guard stops an unsorted list from reading past
    // its last point.
    while (p[i + 1].position < x)
    {
        if (i + 2 >= count)
            return p[count - 1].value;

        ++i;
    }

    // The floor keeps two points at one position from dividing by zero.
    const auto span = std::max (p[i + 1].position - p[i].position, 0.000001f);
    auto u = juce::jlimit (0.0f, 1.0f, (x - p[i].position) / span);
    const auto c = p[i].curvature;

    // Curvature sets the exponent 2^(-4c): c = 0.5 turns u = 0.5 into 0.5^0.25 ≈ 0.84, and c =
    // -0.5 turns it into 0.0625.
    if (std::abs (c) >= 0.001f)
        u = std::pow (u, std::pow (2.0f, -4.0f * c));

    return p[i].value + (p[i + 1].value - p[i].value) * u;
}

LaneCurve::LaneCurve()
    : points (makeDefaultLaneCurve())
{
}

LaneCurve::~LaneCurve() = default;

float LaneCurve::evaluate (float x) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return evaluateCurve (points.data(), (int)points.size(), x);
}

std::vector<CurvePoint> LaneCurve::getPoints() const
{
    // The copy's room is made outside the lock, so an engine never spins while this thread allocates.
    std::vector<CurvePoint> copy;

    // Retries because the list may grow between reserving and taking the lock again.
    for (;;)
    {
        size_t needed = 0;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            needed = points.size();

            if (copy.capacity() >= needed)
            {
                copy.assign (points.begin(), points.end());
                return copy;
            }
        }

        copy.reserve (needed);
    }
}

int LaneCurve::copyPoints (CurvePoint* destination, int maximum) const
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (points.size() > (size_t)std::max (0, maximum))
        return 0;

    std::copy (points.begin(), points.end(), destination);
    return (int)points.size();
}

void LaneCurve::setPoints (std::vector<CurvePoint> newPoints)
{
    // Fewer than two points can't form a segment, so the default curve takes their place.
    if (newPoints.size() < 2)
        newPoints = makeDefaultLaneCurve();

    // Non-finite values are zeroed before sorting, since a NaN would break the sort's ordering.
    const auto finiteOrZero = [] (float f) { return std::isfinite (f) ? f : 0.0f; };

    for (auto& p : newPoints)
    {
        p.position = finiteOrZero (p.position);
        p.value = finiteOrZero (p.value);
        p.curvature = finiteOrZero (p.curvature);
    }

    std::stable_sort (newPoints.begin(), newPoints.end(),
                      [] (const CurvePoint& a, const CurvePoint& b) { return a.position < b.position; });

    for (auto& p : newPoints)
    {
        p.position = juce::jlimit (0.0f, 1.0f, p.position);
        p.value = juce::jlimit (0.0f, 1.0f, p.value);
        p.curvature = juce::jlimit (-1.0f, 1.0f, p.curvature);
    }

    // Pinning the ends makes every x in 0..1 fall between the first and last point.
    newPoints.front().position = 0.0f;
    newPoints.back().position = 1.0f;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        points.swap (newPoints);
    }
    // The old list is freed here, after the lock is left, so readers never wait for the free.
}
} // namespace vellicor
