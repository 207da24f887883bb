/*
 * Drives a CurveEditorComponent on a LaneCurve with synthetic mouse events from the editor rig,
 * then checks the curve's points and how often onChange fired. A fixture builds a 220 x 120 editor
 * wired to a fresh curve. Table rows cover dragging points within their neighbours, deleting and
 * adding points by click, and bending segments. The fixture tests pin the hit radius, overlap
 * order, repeated bends, commits per drag event, a curve replaced mid-drag and a missing curve.
 * The paint tests sample snapshot pixels against the background, handle and stroke colours. The
 * last test goes through a real desktop window.
 */
#include "Editor/CurveEditorComponent.h"
#include "Editor/EditorRig.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vellicor
{
namespace curveeditortest
{
namespace
{
namespace mouse = editorrig::directMouse;
using editorrig::colourNear;

using Points = std::vector<CurvePoint>;

/** On a 220 x 120 editor the plot maps t to x = 10 + 200 t and v to y = 10 + 100 (1 - v), so the default
    curve's handles sit at (10, 80), (80, 10) and (210, 55). */
constexpr float plotX (float t)
{
    // The 10 px inset on both sides leaves a 200 px plot width; for example t = 0.504 gives x =
    // 110.8.
    return 10.0f + 200.0f * t;
}

constexpr float plotY (float v)
{
    // y grows downwards, so v = 1 is at the top (y = 10) and v = 0.55 gives y = 55.
    return 10.0f + 100.0f * (1.0f - v);
}

::testing::AssertionResult pointsNear (const Points& actual, const Points& expected)
{
    // Prints each point as (position, value, curvature) so a failure shows both lists whole.
    auto text = [] (const Points& points)
    {
        juce::String s;

        for (const auto& p : points)
            s << "(" << p.position << ", " << p.value << ", " << p.curvature << ") ";

        return s;
    };

    // The sizes must match before any element is compared, and the loop stops at the first pair
    // that differs by 1e-5 or more in any field.
    auto same = actual.size() == expected.size();

    for (size_t i = 0; same && i < actual.size(); ++i)
        same = std::abs (actual[i].position - expected[i].position) < 1.0e-5f &&
               std::abs (actual[i].value - expected[i].value) < 1.0e-5f &&
               std::abs (actual[i].curvature - expected[i].curvature) < 1.0e-5f;

    if (same)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "points " << text (actual) << "expected " << text (expected);
}

// Calls mouseMove straight on the component, with the editor as both event component and
// originator, so hover state changes without a window.
void moveTo (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    c.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f,
                                   0.0f, 0.0f, &c, &c, now, position, now, 0, false));
}

class CurveEditor : public ::testing::Test
{
protected:
    // The 220 x 120 size is what plotX and plotY assume. onChange only counts commits, which each
    // test compares with its expected number.
    CurveEditor()
    {
        editor.setSize (220, 120);
        editor.curve = &curve;
        editor.onChange = [this] { ++changes; };
    }

    // Every drag step is sent against the press point, and the release lands on the last point of
    // the path, or on the press point when the path is empty.
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = {})
    {
        mouse::down (editor, from, mods);

        for (const auto& to : path)
            mouse::drag (editor, from, to, mods);

        mouse::up (editor, from, path.size() > 0 ? *(path.end() - 1) : from, mods);
    }

    // curve is declared before editor, so the editor, which holds a pointer to it, is destroyed
    // first.
    LaneCurve curve;
    CurveEditorComponent editor;
    int changes = 0;
};

enum class Gesture
{
    drag,
    altClick,
    rightClick,
    doubleClick
};

// One table row: the starting points, one gesture at `at` (ending at `to` for drags), the expected
// points and the expected onChange count.
struct MouseCase
{
    const char* what;
    Points start;
    Gesture gesture;
    juce::Point<float> at;
    juce::Point<float> to; // end of a drag
    Points expected;
    int changes;
};

// Lets gtest name a failing row by its description instead of dumping its bytes.
void PrintTo (const MouseCase& c, std::ostream* os)
{
    *os << c.what;
}

// The fixture never sets points, yet the tests that leave the curve alone expect these, so a fresh
// LaneCurve is taken to hold them.
const Points defaultPoints { { 0.0f, 0.3f, 0.0f }, { 0.35f, 1.0f, 0.0f }, { 1.0f, 0.55f, 0.0f } };
// Neighbours of the middle point closer than twice the minimum gap: its lower bound (0.505) lies above its upper
// bound (0.503).
const Points crowded {
    { 0.0f, 0.5f, 0.0f }, { 0.5f, 0.0f, 0.0f }, { 0.504f, 1.0f, 0.0f }, { 0.508f, 0.0f, 0.0f }, { 1.0f, 0.5f, 0.0f }
};

class CurveEditorMouse : public CurveEditor, public ::testing::WithParamInterface<MouseCase>
{
};

TEST_P (CurveEditorMouse, EditsTheSharedCurve)
{
    const auto& c = GetParam();
    // Setting points on the curve directly fires no onChange; the expected counts count only the
    // gesture's commits.
    curve.setPoints (c.start);

    switch (c.gesture)
    {
        // Two drag events mean two commits, which is why every drag row expects 2 changes.
        case Gesture::drag:
            // In two steps: each drag event commits from where the mouse is, not from the previous step.
            drag (c.at, { (c.at + c.to) / 2.0f, c.to });
            break;
        case Gesture::altClick:
            mouse::click (editor, c.at, juce::ModifierKeys (juce::ModifierKeys::altModifier));
            break;
        case Gesture::rightClick:
            mouse::click (editor, c.at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
            break;
        case Gesture::doubleClick:
            // Double-click at (120, 100) traces to t = 110 / 200 = 0.55 and v = 1 - 90 / 100 =
            // 0.1. At x = 215, t would be 1.025; it is held at 1 and the point goes after the last
            // one.
            mouse::click (editor, c.at, {}, 2);
            break;
    }

    // Bending rows: 48 px is 40 % of 120, so 24 px up gives a curvature of +0.5 on a rising
    // segment and -0.5 on a falling one. 12 px down gives -0.25, and a flat segment counts as
    // rising (+0.25). 200 px stops at ±1.
    EXPECT_TRUE (pointsNear (curve.getPoints(), c.expected));
    EXPECT_EQ (changes, c.changes);
}

// Traced drags: (130, 60) gives t = 120 / 200 = 0.6 and v = 1 - 50 / 100 = 0.5. x = 300 is held at
// the neighbour 1 minus a 0.005 gap, giving 0.995. x = -40 and y = 200 end at 0 + 0.005 with v
// held at 0. In the crowded rows the bounds are 0.5 + 0.005 = 0.505 and 0.508 - 0.005 = 0.503, and
// y = 12 gives v = 0.98. Right-click at (84, 14) is 5.7 px from (80, 10).
INSTANTIATE_TEST_SUITE_P (
    Table, CurveEditorMouse,
    ::testing::Values (
        MouseCase { "inner point follows the mouse",
                    defaultPoints,
                    Gesture::drag,
                    { 80, 10 },
                    { 130, 60 },
                    { { 0, 0.3f, 0 }, { 0.6f, 0.5f, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "inner point stops short of its right neighbour",
                    defaultPoints,
                    Gesture::drag,
                    { 80, 10 },
                    { 300, 10 },
                    { { 0, 0.3f, 0 }, { 0.995f, 1, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "inner point stops short of its left neighbour, value limited",
                    defaultPoints,
                    Gesture::drag,
                    { 80, 10 },
                    { -40, 200 },
                    { { 0, 0.3f, 0 }, { 0.005f, 0, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "first point moves only in value",
                    defaultPoints,
                    Gesture::drag,
                    { 10, 80 },
                    { 100, -5 },
                    { { 0, 1, 0 }, { 0.35f, 1, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "last point moves only in value",
                    defaultPoints,
                    Gesture::drag,
                    { 210, 55 },
                    { 50, 110 },
                    { { 0, 0.3f, 0 }, { 0.35f, 1, 0 }, { 1, 0, 0 } },
                    2 },
        MouseCase { "crowded: left of the lower bound",
                    crowded,
                    Gesture::drag,
                    { plotX (0.504f), 10 },
                    { plotX (0.4f), 10 },
                    { { 0, 0.5f, 0 }, { 0.5f, 0, 0 }, { 0.505f, 1, 0 }, { 0.508f, 0, 0 }, { 1, 0.5f, 0 } },
                    2 },
        MouseCase { "crowded: between the bounds the lower one wins",
                    crowded,
                    Gesture::drag,
                    { plotX (0.504f), 10 },
                    { plotX (0.504f), 12 },
                    { { 0, 0.5f, 0 }, { 0.5f, 0, 0 }, { 0.505f, 0.98f, 0 }, { 0.508f, 0, 0 }, { 1, 0.5f, 0 } },
                    2 },
        MouseCase { "crowded: right of it, the upper bound",
                    crowded,
                    Gesture::drag,
                    { plotX (0.504f), 10 },
                    { plotX (0.6f), 10 },
                    { { 0, 0.5f, 0 }, { 0.5f, 0, 0 }, { 0.503f, 1, 0 }, { 0.508f, 0, 0 }, { 1, 0.5f, 0 } },
                    2 },
        MouseCase { "alt-click deletes an inner point",
                    defaultPoints,
                    Gesture::altClick,
                    { 80, 10 },
                    {},
                    { { 0, 0.3f, 0 }, { 1, 0.55f, 0 } },
                    1 },
        MouseCase { "right-click deletes an inner point",
                    defaultPoints,
                    Gesture::rightClick,
                    { 84, 14 },
                    {},
                    { { 0, 0.3f, 0 }, { 1, 0.55f, 0 } },
                    1 },
        MouseCase {
            "alt-click keeps the first point", defaultPoints, Gesture::altClick, { 10, 80 }, {}, defaultPoints, 0 },
        MouseCase {
            "right-click keeps the last point", defaultPoints, Gesture::rightClick, { 210, 55 }, {}, defaultPoints, 0 },
        MouseCase { "double-click on empty space adds a point",
                    defaultPoints,
                    Gesture::doubleClick,
                    { 120, 100 },
                    {},
                    { { 0, 0.3f, 0 }, { 0.35f, 1, 0 }, { 0.55f, 0.1f, 0 }, { 1, 0.55f, 0 } },
                    1 },
        MouseCase { "double-click at the very right adds a new last point",
                    defaultPoints,
                    Gesture::doubleClick,
                    { 215, 100 },
                    {},
                    { { 0, 0.3f, 0 }, { 0.35f, 1, 0 }, { 1, 0.55f, 0 }, { 1, 0.1f, 0 } },
                    1 },
        MouseCase { "double-click on an inner point deletes it",
                    defaultPoints,
                    Gesture::doubleClick,
                    { 80, 10 },
                    {},
                    { { 0, 0.3f, 0 }, { 1, 0.55f, 0 } },
                    1 },
        MouseCase { "double-click on an end point does nothing",
                    defaultPoints,
                    Gesture::doubleClick,
                    { 210, 55 },
                    {},
                    defaultPoints,
                    0 },
        // Bending: 40 % of the height (48 px) upwards changes the curvature by 1, bowing the segment upwards.
        MouseCase { "bend a rising segment up",
                    defaultPoints,
                    Gesture::drag,
                    { 45, 100 },
                    { 45, 76 },
                    { { 0, 0.3f, 0.5f }, { 0.35f, 1, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "bend a falling segment up",
                    defaultPoints,
                    Gesture::drag,
                    { 150, 100 },
                    { 150, 76 },
                    { { 0, 0.3f, 0 }, { 0.35f, 1, -0.5f }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "bend down, from above the curve",
                    defaultPoints,
                    Gesture::drag,
                    { 45, 20 },
                    { 45, 32 },
                    { { 0, 0.3f, -0.25f }, { 0.35f, 1, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "a flat segment bends as a rising one",
                    { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } },
                    Gesture::drag,
                    { 110, 100 },
                    { 110, 88 },
                    { { 0, 0.5f, 0.25f }, { 1, 0.5f, 0 } },
                    2 },
        MouseCase { "bending stops at +1",
                    defaultPoints,
                    Gesture::drag,
                    { 45, 100 },
                    { 45, -100 },
                    { { 0, 0.3f, 1 }, { 0.35f, 1, 0 }, { 1, 0.55f, 0 } },
                    2 },
        MouseCase { "bending stops at -1",
                    defaultPoints,
                    Gesture::drag,
                    { 45, 20 },
                    { 45, 400 },
                    { { 0, 0.3f, -1 }, { 0.35f, 1, 0 }, { 1, 0.55f, 0 } },
                    2 }));

TEST_F (CurveEditor, HandlesAreHitUpToExactlyTenPixels)
{
    // (86, 18) is 10 px from the handle at (80, 10); (86, 18.1) just past it, over segment 0's x instead.
    mouse::click (editor, { 86.0f, 18.1f }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    // At 10.0005 px the click lands on segment 0 rather than the handle; an alt-click there
    // removes nothing and commits nothing.
    EXPECT_EQ (curve.getPoints().size(), 3u);
    EXPECT_EQ (changes, 0);

    mouse::click (editor, { 86.0f, 18.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (curve.getPoints().size(), 2u);
    EXPECT_EQ (changes, 1);
}

TEST_F (CurveEditor, OverlappingHandlesGiveTheLowerIndex)
{
    curve.setPoints ({ { 0, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 0.52f, 0.5f, 0 }, { 1, 0.5f, 0 } });
    // 2.8 px from point 1 and 1.2 px from point 2: point 1 goes.
    mouse::click (editor, { plotX (0.514f), plotY (0.5f) }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    // Both handles lie within 10 px (x 110 and 114 against 112.8), and point 1 is deleted even
    // though point 2 is nearer.
    EXPECT_TRUE (pointsNear (curve.getPoints(), { { 0, 0.5f, 0 }, { 0.52f, 0.5f, 0 }, { 1, 0.5f, 0 } }));
}

TEST_F (CurveEditor, ASecondBendContinuesFromTheStoredCurvature)
{
    // The first bend of 24 px gives 0.5. The second, 12 px, adds 0.25 to that stored value instead
    // of starting again from the press, giving 0.75; one step each means 2 changes.
    drag ({ 45, 100 }, { { 45, 76 } });
    drag ({ 45, 100 }, { { 45, 88 } });
    EXPECT_NEAR (curve.getPoints()[0].curvature, 0.75f, 1.0e-5f);
    EXPECT_EQ (changes, 2);
}

TEST_F (CurveEditor, EveryDragEventCommitsEvenWithoutAChange)
{
    // Press on the inner handle. Each of the five drags to the same spot commits, and the release
    // adds none.
    mouse::down (editor, { 80, 10 });

    for (int i = 0; i < 5; ++i)
        mouse::drag (editor, { 80, 10 }, { 80, 10 });

    mouse::up (editor, { 80, 10 }, { 80, 10 });
    EXPECT_EQ (changes, 5);

    // After the release a drag event moves nothing.
    mouse::drag (editor, { 80, 10 }, { 150, 50 });
    EXPECT_EQ (changes, 5);
    EXPECT_TRUE (pointsNear (curve.getPoints(), defaultPoints));
}

TEST_F (CurveEditor, ADragWhoseCurveLostItsPointsMovesNothing)
{
    curve.setPoints ({ { 0, 0.3f, 0 }, { 0.35f, 1, 0 }, { 0.7f, 0.2f, 0 }, { 1, 0.55f, 0 } });
    // The drag grabs point index 2 of four points. After the curve is replaced with two points,
    // that index no longer exists, so the drag must neither move anything nor commit.
    mouse::down (editor, { plotX (0.7f), plotY (0.2f) });
    // Someone else (a preset, a restored state) replaces the curve under the drag.
    curve.setPoints ({ { 0, 0.1f, 0 }, { 1, 0.9f, 0 } });
    mouse::drag (editor, { plotX (0.7f), plotY (0.2f) }, { 100, 100 });
    EXPECT_TRUE (pointsNear (curve.getPoints(), { { 0, 0.1f, 0 }, { 1, 0.9f, 0 } }));
    EXPECT_EQ (changes, 0);
}

TEST_F (CurveEditor, WithoutACurveEveryMouseEventIsIgnored)
{
    // With a null curve, clicks, double-clicks, drags, bends and hovers must all be ignored, and
    // the fixture's curve must stay at its defaults.
    editor.curve = nullptr;
    mouse::click (editor, { 80, 10 }, {}, 2);
    mouse::click (editor, { 120, 100 }, {}, 2);
    mouse::click (editor, { 80, 10 }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    drag ({ 80, 10 }, { { 130, 60 } });
    drag ({ 45, 100 }, { { 45, 50 } });
    moveTo (editor, { 80, 10 });
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (pointsNear (curve.getPoints(), defaultPoints));
}

//==============================================================================
const juce::Colour background (0xFF1E222Au);
const juce::Colour handle (0xFFC9D1D9u);
const juce::Colour stroke (0xFF58A6FFu);

TEST_F (CurveEditor, PaintsHandlesRingsAndTheLiveCurve)
{
    // Also writes the image out under the given name.
    auto image = editorrig::snapshot (editor);
    editorrig::writeSnapshot (image, "curve-editor-default");

    // Background above the curve, clear of the grid (lines at x 60, 110, 160 and y 35, 60, 85).
    EXPECT_TRUE (colourNear (image.getPixelAt (200, 20), background, 2));
    // The inner handle's centre; the end handles are rings: background inside, handle colour around it.
    EXPECT_TRUE (colourNear (image.getPixelAt (80, 10), handle, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (10, 80), background, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (14, 80), handle, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (210, 55), background, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (205, 55), handle, 2));
    // Below the curve: its fill (0x26 alpha) over the background.
    EXPECT_TRUE (colourNear (image.getPixelAt (190, 100), editorrig::over (background, stroke, 0x26 / 255.0f), 2));

    // The stroke follows the curve as it is now: at t = 0.9 it runs through v = 1 - 0.45 * 0.55 / 0.65.
    const auto y = (int)plotY (1.0f - 0.45f * 0.55f / 0.65f);
    // At t = 0.9 the segment from (0.35, 1) to (1, 0.55) has dropped 0.45 * 0.55 / 0.65 ≈ 0.38, so
    // v ≈ 0.62 and y = 48. The stroke check allows a tolerance of 40, against 2 for flat areas.
    EXPECT_TRUE (colourNear (image.getPixelAt (190, y), stroke, 40));
    // After the points change, the old stroke pixel turns to background, which shows paint reads
    // the curve as it is now. The flat line at v = 0.2 sits at y = 90.
    curve.setPoints ({ { 0, 0.2f, 0 }, { 1, 0.2f, 0 } });
    image = editorrig::snapshot (editor);
    EXPECT_TRUE (colourNear (image.getPixelAt (190, y), background, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (150, (int)plotY (0.2f)), stroke, 40));
}

TEST_F (CurveEditor, HoveredHandleTurnsWhite)
{
    // (82, 12) is 2.8 px from the inner handle, inside the 10 px radius. (150, 100) is outside
    // every handle's radius.
    moveTo (editor, { 82, 12 });
    EXPECT_TRUE (colourNear (editorrig::snapshot (editor).getPixelAt (80, 10), juce::Colours::white, 2));

    moveTo (editor, { 150, 100 });
    EXPECT_TRUE (colourNear (editorrig::snapshot (editor).getPixelAt (80, 10), handle, 2));
}

TEST_F (CurveEditor, WithoutACurveOnlyTheBackgroundGridAndLabelsArePainted)
{
    editor.curve = nullptr;
    const auto image = editorrig::snapshot (editor);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly); // once, not per pixel
    auto curveColoured = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);

            // The wide tolerances also count the faint edges of any stroke or handle, so even a
            // trace of the curve makes the count non-zero.
            if (colourNear (colour, stroke, 60) || colourNear (colour, handle, 30))
                ++curveColoured;
        }
    }

    EXPECT_EQ (curveColoured, 0);
    EXPECT_TRUE (colourNear (image.getPixelAt (190, 100), background, 2));
    // A grid line: white at alpha 20 over the background.
    EXPECT_TRUE (
        colourNear (image.getPixelAt (190, 60), editorrig::over (background, juce::Colours::white, 20 / 255.0f), 2));
}

TEST_F (CurveEditor, TinySizesPaint)
{
    // Sizes include 1 x 1 and a 2 px wide strip. Only the snapshot width is checked, and the
    // double-click at the origin must simply run through.
    for (const auto& size : { juce::Point<int> (1, 1), juce::Point<int> (20, 20), juce::Point<int> (2, 300) })
    {
        editor.setSize (size.x, size.y);
        const auto image = editorrig::snapshot (editor);
        EXPECT_EQ (image.getWidth(), size.x);
        mouse::click (editor, { 0, 0 }, {}, 2);
    }
}

TEST_F (CurveEditor, BentCurveForAPerson)
{
    // Writes an image for a person to look at and asserts nothing. On 520 x 260 the plot is 500 x
    // 240, so the move lands on the point (0.4, 0.95) and paints it hovered.
    curve.setPoints ({ { 0, 0.1f, 0.6f }, { 0.4f, 0.95f, -0.4f }, { 0.75f, 0.5f, 0 }, { 1, 0.3f, 0 } });
    editor.setSize (520, 260);
    moveTo (editor, { 10.0f + 0.4f * 500.0f, 10.0f + 0.05f * 240.0f });
    editorrig::writeSnapshot (editorrig::snapshot (editor), "curve-editor-bent");
}
} // namespace

//==============================================================================
// Through the windowing system: the framework counts the clicks and calls the double-click handler.
class CurveEditorOnScreen : public CurveEditor
{
};

TEST_F (CurveEditorOnScreen, ARealDoubleClickAddsExactlyOnePoint)
{
    // A real window lets the framework deliver both clicks and the double-click. The single added
    // point and single commit show the double-click adds once, with the same result as the table's
    // synthetic row.
    editorrig::DesktopWindow window (editor);
    window.doubleClick (editor, { 120, 100 });
    EXPECT_TRUE (
        pointsNear (curve.getPoints(), { { 0, 0.3f, 0 }, { 0.35f, 1, 0 }, { 0.55f, 0.1f, 0 }, { 1, 0.55f, 0 } }));
    EXPECT_EQ (changes, 1);
}
} // namespace curveeditortest
} // namespace vellicor
