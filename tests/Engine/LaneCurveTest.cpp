/*
 * Checks the shared curve evaluator and the LaneCurve wrapper around it. A table of point lists
 * and inputs pins down how evaluation interpolates, bends by curvature and handles lists that are
 * empty, short or out of order. Separate tests show that a new LaneCurve holds the default points,
 * that setPoints sorts, clamps and replaces bad input, and that copyPoints writes into a caller's
 * fixed array either whole or not at all. The helpers read points back through getPoints and
 * compare them field by field with float tolerance.
 */
#include "Engine/LaneCurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace vellicor;

namespace
{
using Points = std::vector<CurvePoint>;

float eval (const Points& p, float x)
{
    // Evaluates the list as given, unsorted or empty, without the normalising that setPoints
    // applies.
    return evaluateCurve (p.data(), (int)p.size(), x);
}

Points copyPoints (const LaneCurve& curve)
{
    return curve.getPoints();
}

void expectPoints (const Points& actual, const Points& expected)
{
    // A size mismatch returns from this helper at once, so the loop never indexes past the shorter
    // list.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ (actual[i].position, expected[i].position) << "point " << i;
        EXPECT_FLOAT_EQ (actual[i].value, expected[i].value) << "point " << i;
        EXPECT_FLOAT_EQ (actual[i].curvature, expected[i].curvature) << "point " << i;
    }
}

// The points a new LaneCurve starts with and that setPoints installs for fewer than two points.
const Points defaultPoints { { 0.0f, 0.3f, 0.0f }, { 0.35f, 1.0f, 0.0f }, { 1.0f, 0.55f, 0.0f } };
} // namespace

TEST (LaneCurve, EvaluationCases)
{
    const Points twoStraight { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    const Points samePosition {
        { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.2f, 0.0f }, { 0.5f, 0.8f, 0.0f }, { 1.0f, 1.0f, 0.0f }
    };

    struct Case
    {
        const char* what;
        Points points;
        float x;
        float expected;
    };

    // Worked case "default at 0.675": the point lies halfway between (0.35, 1) and (1, 0.55), so u
    // = 0.325 / 0.65 = 0.5 and the value is 1 + (0.55 - 1) * 0.5 = 0.775. "Just after" at 0.75
    // likewise gives 0.8 + 0.2 * 0.5 = 0.9.
    const Case cases[] = {
        { "empty list", {}, 0.5f, 0.0f },
        { "one point", { { 0.4f, 0.7f, 0.0f } }, 0.9f, 0.7f },
        { "one point, before it", { { 0.4f, 0.7f, 0.0f } }, 0.1f, 0.7f },
        { "default at 0", defaultPoints, 0.0f, 0.3f },
        { "default at 0.35", defaultPoints, 0.35f, 1.0f },
        { "default at 1", defaultPoints, 1.0f, 0.55f },
        { "default at 0.675", defaultPoints, 0.675f, 0.775f },
        { "below the first point", { { 0.2f, 0.4f, 0.0f }, { 0.8f, 0.9f, 0.0f } }, 0.1f, 0.4f },
        { "above the last point", { { 0.2f, 0.4f, 0.0f }, { 0.8f, 0.9f, 0.0f } }, 0.95f, 0.9f },
        { "straight midpoint", twoStraight, 0.25f, 0.25f },
        { "equal positions: the segment that ends there", samePosition, 0.5f, 0.2f },
        { "equal positions: just after", samePosition, 0.75f, 0.8f + 0.2f * 0.5f },
        // u^(2^(-4c)): c = 1 gives u^(1/16), c = -1 gives u^16, c = 0.5 gives u^(1/4)
        { "curvature 1", { { 0.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f } }, 0.5f, std::pow (0.5f, 1.0f / 16.0f) },
        { "curvature -1", { { 0.0f, 0.0f, -1.0f }, { 1.0f, 1.0f, 0.0f } }, 0.5f, std::pow (0.5f, 16.0f) },
        { "curvature 0.5", { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.0f } }, 0.5f, std::pow (0.5f, 0.25f) },
        { "curvature 0.0005 is straight", { { 0.0f, 0.0f, 0.0005f }, { 1.0f, 1.0f, 0.0f } }, 0.5f, 0.5f },
        { "curvature 0.001 bends",
          { { 0.0f, 0.0f, 0.001f }, { 1.0f, 1.0f, 0.0f } },
          0.5f,
          std::pow (0.5f, std::pow (2.0f, -0.004f)) },
        { "a last point's curvature is unused", { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } }, 0.5f, 0.5f },
        { "unsorted list: the last point decides the end",
          { { 0.0f, 0.1f, 0.0f }, { 0.9f, 0.5f, 0.0f }, { 0.3f, 0.6f, 0.0f } },
          0.95f,
          0.6f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (eval (c.points, c.x), c.expected) << c.what;

    // EXPECT_FLOAT_EQ allows a few ULPs, so this states outright that curvature 0.001 moves the
    // result off 0.5 (about 0.501), unlike 0.0005.
    EXPECT_NE (eval ({ { 0.0f, 0.0f, 0.001f }, { 1.0f, 1.0f, 0.0f } }, 0.5f), 0.5f);
}

TEST (LaneCurve, StartsWithTheDefaultCurveAndEvaluatesUnderItsLock)
{
    LaneCurve curve;
    expectPoints (copyPoints (curve), defaultPoints);
    // evaluate on the object has to agree with the free function on the default list.
    EXPECT_FLOAT_EQ (curve.evaluate (0.675f), 0.775f);
}

TEST (LaneCurve, SetPointsNormalises)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        Points given;
        Points expected;
    };

    // Clamping puts positions into 0..1, values into 0..1 and curvature into -1..1. Both ends are
    // then pinned to 0 and 1. A NaN or infinity in any field becomes 0 before that.
    const Case cases[] = {
        { "no points installs the default", {}, defaultPoints },
        { "one point installs the default", { { 0.5f, 0.5f, 0.0f } }, defaultPoints },
        { "sorted by position",
          { { 1.0f, 0.9f, 0.0f }, { 0.0f, 0.1f, 0.0f }, { 0.5f, 0.4f, 0.2f } },
          { { 0.0f, 0.1f, 0.0f }, { 0.5f, 0.4f, 0.2f }, { 1.0f, 0.9f, 0.0f } } },
        { "position beyond 1 is clamped",
          { { 0.0f, 0.1f, 0.0f }, { 1.4f, 0.2f, 0.0f } },
          { { 0.0f, 0.1f, 0.0f }, { 1.0f, 0.2f, 0.0f } } },
        { "first point pinned to 0, last to 1",
          { { 0.2f, 0.5f, 0.0f }, { 0.8f, 0.4f, 0.0f } },
          { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.4f, 0.0f } } },
        { "value and curvature clamped",
          { { 0.0f, -0.3f, 2.5f }, { 0.5f, 1.7f, -3.0f }, { 1.0f, 0.5f, 0.0f } },
          { { 0.0f, 0.0f, 1.0f }, { 0.5f, 1.0f, -1.0f }, { 1.0f, 0.5f, 0.0f } } },
        { "equal positions keep their order",
          { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.9f, 0.0f }, { 0.5f, 0.1f, 0.0f }, { 1.0f, 1.0f, 0.0f } },
          { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.9f, 0.0f }, { 0.5f, 0.1f, 0.0f }, { 1.0f, 1.0f, 0.0f } } },
        { "sorting comes before clamping",
          { { -0.5f, 0.2f, 0.0f }, { -0.2f, 0.3f, 0.0f }, { 1.0f, 0.4f, 0.0f } },
          { { 0.0f, 0.2f, 0.0f }, { 0.0f, 0.3f, 0.0f }, { 1.0f, 0.4f, 0.0f } } },
        { "numbers that are not finite read as 0",
          { { 0.0f, nan, inf }, { nan, 0.5f, 0.0f }, { 1.0f, -inf, nan } },
          { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneCurve curve;
        // setPoints is handed the raw list; every normalising step must show in what getPoints
        // returns.
        curve.setPoints (c.given);
        expectPoints (copyPoints (curve), c.expected);
    }
}

// The engine copies a curve into its fixed snapshot: every point when they all fit, nothing at all (not
// even a part) when they do not, so a long list never runs past the snapshot.
TEST (LaneCurve, CopyPointsFillsAFixedArrayOnlyWhenEveryPointFits)
{
    const Points four { { 0.0f, 0.1f, 0.0f }, { 0.3f, 0.2f, 0.5f }, { 0.6f, 0.3f, -0.5f }, { 1.0f, 0.4f, 0.0f } };
    LaneCurve curve;
    curve.setPoints (four);

    const CurvePoint untouched { 9.0f, 9.0f, 9.0f };
    // One slot more than the four points, so a stray write past the points would change the
    // sentinel at index 4.
    std::array<CurvePoint, 5> destination;
    destination.fill (untouched);

    // A capacity of exactly four fits, and the call returns the number of points written.
    ASSERT_EQ (curve.copyPoints (destination.data(), 4), 4);
    expectPoints ({ destination.begin(), destination.begin() + 4 }, four);
    EXPECT_FLOAT_EQ (destination[4].position, untouched.position) << "nothing written past the points";

    destination.fill (untouched);
    // With room for only three it returns 0 and leaves the first slot untouched, so a caller can
    // tell "did not fit" from a partial copy.
    EXPECT_EQ (curve.copyPoints (destination.data(), 3), 0);
    EXPECT_FLOAT_EQ (destination[0].position, untouched.position) << "a list too long is not copied in part";
}
