/*
 * Holds the factory curve shapes in a function-local static, built on the first call, and compares
 * point lists with a tolerance so that a curve can be recognised as one of these shapes. Each
 * point is given as position, value and curvature; the first preset reuses the default lane curve.
 */
#include "Editor/FactoryCurvePreset.h"

#include <cmath>

namespace vellicor
{
const std::vector<FactoryCurvePreset>& getFactoryCurvePresets()
{
    static const std::vector<FactoryCurvePreset> presets {
        { "Swell & settle", makeDefaultLaneCurve() },
        { "Messa di voce", { { 0.0f, 0.25f, -0.3f }, { 0.5f, 1.0f, -0.3f }, { 1.0f, 0.25f, 0.0f } } },
        { "Crescendo", { { 0.0f, 0.15f, -0.2f }, { 1.0f, 1.0f, 0.0f } } },
        { "Diminuendo", { { 0.0f, 1.0f, -0.2f }, { 1.0f, 0.15f, 0.0f } } },
        { "Attack & sustain", { { 0.0f, 0.2f, 0.5f }, { 0.15f, 0.9f, 0.0f }, { 1.0f, 0.85f, 0.0f } } },
        { "Fade at end", { { 0.0f, 0.8f, 0.0f }, { 0.6f, 0.75f, -0.3f }, { 1.0f, 0.15f, 0.0f } } },
        { "Sforzando", { { 0.0f, 1.0f, 0.0f }, { 0.15f, 0.4f, -0.2f }, { 1.0f, 0.9f, 0.0f } } },
        { "Flat", { { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } } },
    };

    return presets;
}

bool curvePointsMatch (const std::vector<CurvePoint>& a, const std::vector<CurvePoint>& b)
{
    if (a.size() != b.size())
        return false;

    // The tolerance absorbs the small float differences that editing or storing points can leave,
    // so a curve reloaded from a preset still matches it.
    const auto near = [] (float x, float y) { return std::abs (x - y) < 0.001f; };

    // Points are compared pairwise by index, so the same points in a different order do not match.
    for (size_t i = 0; i < a.size(); ++i)
        if (! near (a[i].position, b[i].position) || ! near (a[i].value, b[i].value) ||
            ! near (a[i].curvature, b[i].curvature))
            return false;

    return true;
}
} // namespace vellicor
