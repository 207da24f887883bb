#include "Editor/MonitorDrawing.h"
#include "Editor/EditorFixture.h"
#include "Editor/MonitorPanelTestAccess.h"
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vellicor::monitordrawingtest
{
namespace
{
using editorrig::colourNear;
using editorrig::over;
using monitorrig::push;
using monitorrig::record;

const juce::Colour boxColour (0xFF1E222Au);
const juce::Colour noteStart (0xFF3FB950u);
const juce::Colour noteBarOnBox = over (boxColour, juce::Colour (0xFFC9D1D9u), 0x8C / 255.0f);
const juce::Colour noteEndOnBox = over (boxColour, juce::Colour (0xFFF85149u), 0xCC / 255.0f);

const juce::uint32 laneColours[] = { 0xFF58A6FF, 0xFF3FB950, 0xFFD29922, 0xFFDB61A2, 0xFF39C5CF,
                                     0xFFA371F7, 0xFFF85149, 0xFFE3B341, 0xFF8DDB8C };

/** The drawing on a 1024 x 608 panel at 48 kHz with the 5 s window: the boxes are 1000 px wide, so one
    pixel is 240 samples, and the inner rectangles start at x 13 and end at x 1011. Lanes area: y 48,
    452 high; notes box: y 508, 88 high, its pitch area from y 529, 58 high. */
class MonitorDrawing : public EditorFixture
{
protected:
    MonitorDrawing()
    {
        panel.setSize (1024, 608);
        processor.monitor.sampleRate = 48000.0;
        processor.monitor.sampleClock = now;
    }

    /** The x of a time in any box of the panel. */
    static juce::int64 timeAtX (double x) { return windowStart + (juce::int64)std::llround ((x - 13.0) * 240.0); }

    juce::Image paint()
    {
        MonitorPanelTestAccess::tick (panel);
        return editorrig::snapshot (panel);
    }

    void noteSpan (juce::int64 start, juce::int64 end, int note)
    {
        push (processor.monitor, record (start, noteOnOut, note, 100));

        if (end >= 0)
            push (processor.monitor, record (end, noteOffOut, note, 0));
    }

    static constexpr juce::int64 now = 2000000;
    static constexpr juce::int64 windowStart = now - 240000;
    MonitorPanel panel { processor };
};

TEST_F (MonitorDrawing, LanesStackInRowsAndTakeTheirColourByPosition)
{
    // Ten lanes: eight on controllers 10..17, then the phrase controller and one follower.
    for (int lane = 0; lane < 8; ++lane)
    {
        harness::setParameter (processor, laneParameterId (lane, laneSuffix::on), 1.0f);
        harness::setParameter (processor, laneParameterId (lane, laneSuffix::cc), 10.0f + (float)lane);
    }

    harness::setParameter (processor, "phrase_on", 1.0f);
    harness::setParameter (processor, "phrase_cc", 20.0f);
    harness::setParameter (processor, "phrase_depth_cc", 21.0f);
    ASSERT_EQ (panel.collectLanes().size(), 10u);

    const auto image = paint();

    // 452 / 10 = 45 px a row; the box is the row less 3 px at top and bottom.
    for (int i = 0; i < 10; ++i)
    {
        const auto rowTop = 48 + 45 * i;
        SCOPED_TRACE ("lane " + std::to_string (i));
        EXPECT_TRUE (colourNear (image.getPixelAt (25, rowTop + 15), juce::Colour (laneColours[i % 9]), 0));
        EXPECT_EQ (image.getPixelAt (500, rowTop + 1).getAlpha(), 0);
        EXPECT_TRUE (colourNear (image.getPixelAt (500, rowTop + 5), boxColour, 0));
        EXPECT_EQ (image.getPixelAt (500, rowTop + 43).getAlpha(), 0);
    }

    // The grid: inner height 37, lines at a quarter, half and three quarters (y 61, 70, 79 in lane 0).
    for (const auto y : { 61, 70, 79 })
        EXPECT_TRUE (colourNear (image.getPixelAt (500, y), over (boxColour, juce::Colours::white, 0x0D / 255.0f), 1));

    EXPECT_TRUE (colourNear (image.getPixelAt (500, 62), boxColour, 0));
}

struct Element
{
    juce::Path::Iterator::PathElementType type;
    float x, y;
};

using Elements = std::vector<Element>;

Elements elementsOf (const juce::Path& path)
{
    Elements out;
    juce::Path::Iterator it (path);

    while (it.next())
        out.push_back ({ it.elementType, it.x1, it.y1 });

    return out;
}

struct StepCase
{
    const char* name;
    std::vector<MonitorPanel::ControllerPoint> points;
    Elements expected;
};

void PrintTo (const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepPaths : public ::testing::TestWithParam<StepCase>
{
};

constexpr auto moveTo = juce::Path::Iterator::startNewSubPath;
constexpr auto lineTo = juce::Path::Iterator::lineTo;

// An inner rectangle 127 high, so the value v lies at y 179 - v; the window starts at 1000000 and a
// pixel is 240 samples, so the right edge x 1011 is reached 239520 samples in.
TEST_P (StepPaths, RunAtTheOldValueThenStepWithinTheLane)
{
    const juce::Rectangle<float> inner (13.0f, 52.0f, 998.0f, 127.0f);
    const std::deque<MonitorPanel::ControllerPoint> points (GetParam().points.begin(), GetParam().points.end());
    const auto actual = elementsOf (monitorDrawing::buildStepPath (inner, 1000000, 240.0, points));
    const auto& expected = GetParam().expected;

    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].type, expected[i].type) << "element " << i;
        EXPECT_NEAR (actual[i].x, expected[i].x, 1.0e-3) << "element " << i;
        EXPECT_NEAR (actual[i].y, expected[i].y, 1.0e-3) << "element " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, StepPaths,
    ::testing::Values (StepCase { "Empty", {}, {} },
                       StepCase { "OnlyAPointBeforeTheWindow",
                                  { { 999000, 27 } },
                                  { { moveTo, 13.0f, 152.0f }, { lineTo, 1011.0f, 152.0f } } },
                       StepCase { "FirstPointInside",
                                  { { 1002400, 100 } },
                                  { { moveTo, 13.0f, 79.0f },
                                    { lineTo, 23.0f, 79.0f },
                                    { lineTo, 23.0f, 79.0f },
                                    { lineTo, 1011.0f, 79.0f } } },
                       // Points within one pixel share one step, which visits their lowest and highest value and
                       // ends at the last.
                       StepCase { "PointsClampedAtTheRight",
                                  { { 999000, 0 }, { 1239900, 127 }, { 1240000, 60 } },
                                  { { moveTo, 13.0f, 179.0f },
                                    { lineTo, 1011.0f, 179.0f },
                                    { lineTo, 1011.0f, 52.0f },
                                    { lineTo, 1011.0f, 119.0f },
                                    { lineTo, 1011.0f, 119.0f } } },
                       StepCase { "PointsWithinOnePixel",
                                  { { 999000, 30 }, { 1024000, 40 }, { 1024072, 90 }, { 1024144, 60 } },
                                  { { moveTo, 13.0f, 149.0f },
                                    { lineTo, 113.0f, 149.0f },
                                    { lineTo, 113.0f, 89.0f },
                                    { lineTo, 113.0f, 119.0f },
                                    { lineTo, 1011.0f, 119.0f } } },
                       // A point exactly at the window's start is still "before"; the newest of them holds at the left.
                       StepCase {
                           "HeldBeforeValue",
                           { { 990000, 10 }, { 999999, 20 }, { 1000000, 30 }, { 1024000, 40 }, { 1048000, 127 } },
                           { { moveTo, 13.0f, 149.0f },
                             { lineTo, 113.0f, 149.0f },
                             { lineTo, 113.0f, 139.0f },
                             { lineTo, 213.0f, 139.0f },
                             { lineTo, 213.0f, 52.0f },
                             { lineTo, 1011.0f, 52.0f } } }),
    ::testing::PrintToStringParamName());

TEST_F (MonitorDrawing, InputIsDashedOutputSolidAndBothAreSteps)
{
    // The default lane (controller 1) alone: box y 51, 446 high, inner y 52, 444 high, so the value v
    // lies at y = 496 - v * 444 / 127.
    push (processor.monitor, record (windowStart - 10000, controllerIn, 1, 1));   // y 492.50
    push (processor.monitor, record (windowStart - 10000, controllerOut, 1, 64)); // y 272.25
    push (processor.monitor, record (timeAtX (513), controllerOut, 1, 100));      // y 146.39
    push (processor.monitor, record (now - 1, controllerOut, 1, 0));              // clamped to x 1011
    const auto image = paint();
    const juce::Colour lane (laneColours[0]);
    const auto dash = over (boxColour, lane, 0x59 / 255.0f);

    // Solid output: the run at 64, the step at x 513, the run at 100, the last step at the right edge.
    EXPECT_TRUE (colourNear (image.getPixelAt (300, 272), lane, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (512, 200), lane, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (700, 146), lane, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (1010, 300), lane, 0));
    // Steps, not a slope between the points; nothing outside the box.
    EXPECT_TRUE (colourNear (image.getPixelAt (300, 200), boxColour, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (700, 272), boxColour, 0));
    EXPECT_EQ (image.getPixelAt (1012, 300).getAlpha(), 0);

    // Dashed input: 4 px drawn from the left edge, then 3 px left out.
    EXPECT_TRUE (colourNear (image.getPixelAt (14, 492), dash, 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (18, 492), boxColour, 1));
    EXPECT_TRUE (colourNear (image.getPixelAt (21, 492), dash, 3));
}

struct NotesCase
{
    const char* name;
    int threshold;
    std::vector<int> notes; // each begins 100 + 200 i pixels in and is held
    int lo, hi;             // -1: nothing visible
};

void PrintTo (const NotesCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotesPane : public MonitorDrawing, public ::testing::WithParamInterface<NotesCase>
{
};

TEST_P (NotesPane, VisibleNotesSetARangeOfAtLeastAnOctaveAndTheirStartTicks)
{
    const auto& c = GetParam();
    harness::setParameter (processor, "phrase_low", (float)c.threshold);

    for (size_t i = 0; i < c.notes.size(); ++i)
        noteSpan (timeAtX (113.0 + 200.0 * (double)i), -1, c.notes[i]);

    const auto image = paint();

    for (size_t i = 0; i < c.notes.size(); ++i)
    {
        const auto x = 112 + 200 * (int)i;
        SCOPED_TRACE ("note " + std::to_string (c.notes[i]));

        if (c.notes[i] < c.threshold || c.lo < 0)
        {
            // Not drawn: the pane's column holds no tick and no bar.
            for (int y = 509; y < 595; ++y)
                ASSERT_FALSE (colourNear (image.getPixelAt (x, y), noteStart, 40)) << "y " << y;

            continue;
        }

        const auto y = 529.0f + 58.0f - (float)(c.notes[i] - c.lo) / (float)(c.hi - c.lo) * 58.0f;
        EXPECT_TRUE (colourNear (image.getPixelAt (x, (int)y), noteStart, 0)) << "y " << y;
        EXPECT_FALSE (colourNear (image.getPixelAt (x, (int)y - 6), noteStart, 40));
        EXPECT_FALSE (colourNear (image.getPixelAt (x, (int)y + 6), noteStart, 40));
        // The held bar runs on to the right edge.
        EXPECT_TRUE (colourNear (image.getPixelAt (1005, (int)y), noteBarOnBox, 2));
    }
}

INSTANTIATE_TEST_SUITE_P (Table, NotesPane,
                          ::testing::Values (NotesCase { "OneNoteInTheMiddle", 12, { 60 }, 54, 66 },
                                             NotesCase { "NearTheBottom", 0, { 2 }, 0, 12 },
                                             NotesCase { "NearTheTop", 0, { 125 }, 115, 127 },
                                             NotesCase { "WideEnoughAlready", 12, { 40, 70 }, 40, 70 },
                                             NotesCase { "KeyswitchesLeftOut", 24, { 10, 60 }, 54, 66 },
                                             NotesCase { "OnlyKeyswitches", 24, { 10, 20 }, -1, -1 }),
                          ::testing::PrintToStringParamName());

TEST_F (MonitorDrawing, ANoteBegunBeforeTheWindowHasNoStartTickAndAnEndedOneAnEndTick)
{
    noteSpan (windowStart - 50000, timeAtX (313), 60); // y 558
    const auto image = paint();

    EXPECT_FALSE (colourNear (image.getPixelAt (13, 558), noteStart, 40));
    EXPECT_TRUE (colourNear (image.getPixelAt (15, 558), noteBarOnBox, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (200, 558), noteBarOnBox, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (313, 558), noteEndOnBox, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (400, 558), boxColour, 0));
}

TEST_F (MonitorDrawing, ANoteBegunInTheLastPixelsStaysInsideItsBox)
{
    // Its start lies right of the inner edge (x 1013): bar and tick are held at the edge.
    noteSpan (now - 1, -1, 60);
    const auto image = paint();

    EXPECT_TRUE (colourNear (image.getPixelAt (1010, 558), noteStart, 0));

    for (int y = 508; y < 596; ++y)
        for (const auto x : { 1012, 1013, 1014 })
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F (MonitorDrawing, WithoutLanesTheMessageShowsAndTheNotesBoxStays)
{
    harness::setParameter (processor, laneParameterId (0, laneSuffix::on), 0.0f);
    ASSERT_TRUE (panel.collectLanes().empty());
    noteSpan (timeAtX (113), timeAtX (413), 60);
    const auto image = paint();

    // No lane box anywhere in the lanes area away from the centred message.
    for (const auto y : { 55, 100, 200, 400, 495 })
        EXPECT_EQ (image.getPixelAt (30, y).getAlpha(), 0) << y;

    EXPECT_TRUE (colourNear (image.getPixelAt (500, 590), boxColour, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (112, 558), noteStart, 0));
}

TEST_F (MonitorDrawing, AFrozenRepaintDrawsTheFrozenDataWithTheNewWindowLength)
{
    noteSpan (windowStart, -1, 60);
    paint();
    auto* freeze = editorrig::findFirst<juce::TextButton> (panel);
    freeze->triggerClick();
    messagepump::drain();
    ASSERT_TRUE (freeze->getToggleState());

    processor.monitor.sampleClock = now + 500000;
    noteSpan (now + 400000, -1, 72);
    MonitorPanelTestAccess::tick (panel);
    editorrig::findFirst<juce::Slider> (panel)->setValue (10.0, juce::sendNotificationSync);
    const auto image = editorrig::snapshot (panel);

    // 10 s ending at the frozen time: the note began half way in (x 513), the only one drawn.
    EXPECT_TRUE (colourNear (image.getPixelAt (512, 558), noteStart, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (112, 558), boxColour, 0));
}
} // namespace
} // namespace vellicor::monitordrawingtest
