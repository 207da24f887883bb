#pragma once

#include "Engine/LaneCurve.h"

#include <vector>

namespace vellicor
{
/** A named curve shape that ships with the plug-in. */
struct FactoryCurvePreset
{
    const char* name;
    std::vector<CurvePoint> points;
};

/** The eight factory presets, in menu order; the first has the points of a new lane's curve. Built once,
    safely from any thread. */
const std::vector<FactoryCurvePreset>& getFactoryCurvePresets();

/** True when both lists have the same length and every position, value and curvature differs by less than
    0.001. */
bool curvePointsMatch (const std::vector<CurvePoint>& a, const std::vector<CurvePoint>& b);
} // namespace vellicor
