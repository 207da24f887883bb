/*
 * Checks the Notes tab against a live processor: which lane its controls are bound to, how writes
 * travel between controls and parameters in each direction, how the lane list and layout look, and
 * that a curve drawn with the mouse changes rendered MIDI. The fixture creates a GestureCounter
 * before the panel, so any write made while the panel is built would be recorded, and reaches the
 * panel's private controls through HumanizePanelTestAccess. Parameters are set with
 * harness::setParameter, sometimes from a second thread or through a state restore, and the tests
 * then wait with messagepump::runUntil for the controls to follow. Gesture sequences tell a user
 * edit ("begin value end") apart from a host change ("value").
 */
#include "Editor/HumanizePanel.h"
#include "Common/ParameterIds.h"
#include "Editor/EditorFixture.h"
#include "Editor/HumanizePanelTestAccess.h"
#include "Editor/JucePort.h"
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

namespace vellicor
{
namespace notestab
{
namespace
{
namespace mouse = editorrig::directMouse;
using editorrig::colourNear;

/** The Notes tab at the size the editor gives it by default. */
class NotesTab : public EditorFixture
{
protected:
    // 958 x 609 is the size the editor gives this tab, as EditorOpensOnTheNotesTabForAPerson
    // checks, and every rectangle in LayoutAtTheDefaultSize depends on it.
    NotesTab() { panel.setSize (958, 609); }

    // Reads the parameter's current raw value, in the units the tests set it with: a 32 ms glide
    // reads back as 32.0f, not as a normalised fraction.
    float raw (const juce::String& id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    // Shorthand for laneParameterId, so that a test can name lane j's parameter together with a
    // suffix such as laneSuffix::min.
    static juce::String lane (int j, const char* suffix) { return laneParameterId (j, suffix); }

    // Listening before the panel exists, so anything its construction wrote would show.
    editorrig::GestureCounter gestures { processor };
    // Members initialise in declaration order, so the gesture counter above is already listening
    // while this constructor runs, and controls comes after panel because it only holds a
    // reference to it.
    HumanizePanel panel { processor };
    HumanizePanelTestAccess controls { panel };
};

/** Gives lane j values that differ from every other lane's and from the defaults. */
void setLaneValues (VellicorHostProcessor& processor, int j)
{
    // Each value is offset by j, so a control left showing another lane's value fails the check.
    // Odd lanes are on and even lanes off, CC 20 + j appears in the target box as item id 21 + j,
    // and a mode value of 1 selects the second mode item.
    harness::setParameter (processor, laneParameterId (j, laneSuffix::on), j % 2 == 0 ? 0.0f : 1.0f);
    harness::setParameter (processor, laneParameterId (j, laneSuffix::cc), (float)(20 + j));
    harness::setParameter (processor, laneParameterId (j, laneSuffix::mode), 1.0f);
    harness::setParameter (processor, laneParameterId (j, laneSuffix::min), (float)(10 + j));
    harness::setParameter (processor, laneParameterId (j, laneSuffix::max), (float)(100 + j));
    harness::setParameter (processor, laneParameterId (j, laneSuffix::glide), (float)(100 + 5 * j));
    harness::setParameter (processor, laneParameterId (j, laneSuffix::variation), (float)(50 + j));
}

// Mirrors setLaneValues: target ids are one above the CC number (lane 3's CC 23 shows as id 24),
// and a mode value of 1 shows as id 2.
void expectShowsLane (HumanizePanelTestAccess& c, int j)
{
    // Tags every failure below with the lane that was being checked.
    SCOPED_TRACE ("lane " + std::to_string (j));
    EXPECT_EQ (c.laneOn().getToggleState(), j % 2 != 0);
    EXPECT_EQ (c.target().getSelectedId(), 20 + j + 1);
    EXPECT_EQ (c.mode().getSelectedId(), 2);
    EXPECT_EQ (c.min().getValue(), 10 + j);
    EXPECT_EQ (c.max().getValue(), 100 + j);
    EXPECT_EQ (c.glide().getValue(), 100 + 5 * j);
    EXPECT_EQ (c.variation().getValue(), 50 + j);
}

// Lane 0's defaults must appear straight after construction. Because the gesture counter existed
// before the panel, an empty touched list proves that building the panel set its controls without
// writing a single parameter.
TEST_F (NotesTab, StartsOnTheFirstLaneAndShowsItWithoutWritingAnything)
{
    EXPECT_EQ (controls.laneList().getSelectedRow(), 0);
    EXPECT_EQ (controls.currentLane(), 0);
    EXPECT_EQ (controls.curveEditor().curve, &processor.laneCurves[0]);
    // Lane 0's defaults: on, CC 1, Replace, 0..127, 30 ms, 25 %.
    EXPECT_TRUE (controls.laneOn().getToggleState());
    // Id 2 is CC 1, because each CC's id is its number plus one.
    EXPECT_EQ (controls.target().getSelectedId(), 2);
    EXPECT_EQ (controls.mode().getSelectedId(), 1);
    EXPECT_EQ (controls.min().getValue(), 0.0);
    EXPECT_EQ (controls.max().getValue(), 127.0);
    EXPECT_EQ (controls.glide().getValue(), 30.0);
    EXPECT_EQ (controls.variation().getValue(), 25.0);
    EXPECT_EQ (controls.window().getValue(), 5.0);
    EXPECT_EQ (controls.threshold().getValue(), 500.0);
    EXPECT_TRUE (controls.playbackOnly().getToggleState());
    // The panel's timer runs every 250 ms.
    EXPECT_EQ (controls.timerInterval(), 250);
    EXPECT_TRUE (gestures.touchedParameters().isEmpty()) << gestures.touchedParameters().joinIntoString (", ");
}

// Every lane gets distinct values first, so that a rebind which keeps any stale value would be
// caught.
TEST_F (NotesTab, SelectingARowRebindsEveryLaneControlAndTheCurve)
{
    for (int j = 0; j < 8; ++j)
        setLaneValues (processor, j);

    // Discards the writes made by setLaneValues, so that only writes caused by selecting rows can
    // remain at the end.
    gestures.clear();
    expectShowsLane (controls, 0);

    // The rows are visited out of order and include the last lane, 7, so each rebind starts from a
    // different previous lane.
    for (const int row : { 3, 7, 1 })
    {
        controls.laneList().selectRow (row);
        EXPECT_EQ (controls.currentLane(), row);
        expectShowsLane (controls, row);
        // The curve editor must point at the processor's own curve for that row, so that curve
        // edits land in that lane.
        EXPECT_EQ (controls.curveEditor().curve, &processor.laneCurves[(size_t)row]);
    }

    // No row selected leaves the controls on the lane they show.
    controls.laneList().deselectAllRows();
    // Deselecting every row keeps the last selected lane, 1, rather than falling back to lane 0.
    EXPECT_EQ (controls.currentLane(), 1);
    expectShowsLane (controls, 1);
    // Rebinding only sets the controls and writes nothing back, even across four lane changes.
    EXPECT_TRUE (gestures.touchedParameters().isEmpty()) << gestures.touchedParameters().joinIntoString (", ");
}

// One row of the table below: the lane parameter's suffix, an action that moves one control with
// synchronous notification, and the raw value lane 3's parameter must hold afterwards.
struct ControlCase
{
    const char* suffix;
    std::function<void (HumanizePanelTestAccess&)> move;
    float written;
};

// GoogleTest calls this to name a case in its failure output. It prints only the suffix, so the
// two "cc" rows print alike.
void PrintTo (const ControlCase& c, std::ostream* os)
{
    *os << c.suffix;
}

class NotesTabControls : public NotesTab, public ::testing::WithParamInterface<ControlCase>
{
};

// With lane 3 selected, each control move must write exactly one parameter, lane 3's, wrapped in a
// single begin/value/end gesture.
TEST_P (NotesTabControls, MovingALaneControlWritesOnlyTheSelectedLaneAsOneGesture)
{
    // The row of the table this run of the test uses.
    const auto& c = GetParam();
    controls.laneList().selectRow (3);
    gestures.clear();

    c.move (controls);

    EXPECT_EQ (raw (lane (3, c.suffix)), c.written);
    EXPECT_EQ (gestures.sequence (lane (3, c.suffix)), "begin value end");
    EXPECT_EQ (gestures.touchedParameters(), juce::StringArray (lane (3, c.suffix)));
}

// Target ids map back to CC numbers by subtracting one: id 12 writes 11, and id 129 writes 128,
// the pitch-bend entry. Mode id 2 writes 1. Max is set to 12, which stays above min's default of
// 0.
INSTANTIATE_TEST_SUITE_P (
    Table, NotesTabControls,
    ::testing::Values (
        ControlCase { "on", [] (auto& c) { c.laneOn().setToggleState (true, juce::sendNotificationSync); }, 1.0f },
        ControlCase { "cc", [] (auto& c) { c.target().setSelectedId (12, juce::sendNotificationSync); }, 11.0f },
        ControlCase { "cc", [] (auto& c) { c.target().setSelectedId (129, juce::sendNotificationSync); }, 128.0f },
        ControlCase { "mode", [] (auto& c) { c.mode().setSelectedId (2, juce::sendNotificationSync); }, 1.0f },
        ControlCase { "min", [] (auto& c) { c.min().setValue (77.0, juce::sendNotificationSync); }, 77.0f },
        ControlCase { "max", [] (auto& c) { c.max().setValue (12.0, juce::sendNotificationSync); }, 12.0f },
        ControlCase { "glide", [] (auto& c) { c.glide().setValue (245.0, juce::sendNotificationSync); }, 245.0f },
        ControlCase { "variation", [] (auto& c) { c.variation().setValue (3.0, juce::sendNotificationSync); }, 3.0f }));

// Selecting row 2 and then row 5 must leave the controls bound only to lane 5, so the min move
// writes lane 5 while lane 2's min stays at its default of 0.
TEST_F (NotesTab, AControlWritesTheLaneShownWhenItMovesNotTheOneBefore)
{
    controls.laneList().selectRow (2);
    controls.laneList().selectRow (5);
    gestures.clear();
    controls.min().setValue (40.0, juce::sendNotificationSync);

    EXPECT_EQ (gestures.touchedParameters(), juce::StringArray (lane (5, laneSuffix::min)));
    EXPECT_EQ (raw (lane (2, laneSuffix::min)), 0.0f);

    // The old lane's parameter no longer moves the controls.
    harness::setParameter (processor, lane (2, laneSuffix::max), 3.0f);
    // 127 is lane 5's default max, so a slider that still listened to lane 2 would have moved to
    // 3.
    EXPECT_EQ (controls.max().getValue(), 127.0);
}

// Changes made on the message thread show in the controls at once. The three made from another
// thread show only after messages are pumped, so the test waits up to 10 s with runUntil. The
// global timing parameter is included to cover a control that belongs to no lane.
TEST_F (NotesTab, AutomationMovesTheControlsAndWritesNothingBack)
{
    controls.laneList().selectRow (4);
    harness::setParameter (processor, lane (4, laneSuffix::min), 9.0f);
    harness::setParameter (processor, lane (4, laneSuffix::on), 1.0f);
    EXPECT_EQ (controls.min().getValue(), 9.0);
    EXPECT_TRUE (controls.laneOn().getToggleState());

    std::thread host (
        [this]
        {
            harness::setParameter (processor, lane (4, laneSuffix::max), 99.0f);
            harness::setParameter (processor, lane (4, laneSuffix::cc), 128.0f);
            harness::setParameter (processor, parameterIds::timingVar, 17.0f);
        });
    host.join();
    EXPECT_TRUE (messagepump::runUntil (
        [this] { return controls.max().getValue() == 99.0 && controls.target().getSelectedId() == 129; }, 10000));
    // The target now shows id 129, pitch bend, and that alone disables the mode box.
    EXPECT_FALSE (controls.mode().isEnabled());
    EXPECT_TRUE (messagepump::runUntil ([this] { return controls.timing().getValue() == 17.0; }, 10000));

    // Only the host's own changes, each once, outside any gesture.
    for (const auto& id : { lane (4, laneSuffix::min), lane (4, laneSuffix::on), lane (4, laneSuffix::max),
                            lane (4, laneSuffix::cc), juce::String (parameterIds::timingVar) })
        EXPECT_EQ (gestures.sequence (id), "value") << id;

    // Five touched parameters means the panel wrote none back, not even while it was disabling the
    // mode box.
    EXPECT_EQ (gestures.touchedParameters().size(), 5);
}

// Ids 1 to 128 stand for CCs 0 to 127. A separator follows, then id 129 for pitch bend.
// getNumItems counts 129 because it skips the separator.
TEST_F (NotesTab, TargetBoxListsEveryControllerThenPitchBend)
{
    auto& box = controls.target();
    juce::PopupMenu::MenuItemIterator items (*box.getRootMenu());
    // Item texts join the CC number and its name with a middle dot between spaces. CC 3 has no
    // name, so its text is just "3".
    const auto dot = " " + jucePort::middleDot() + " ";

    for (int n = 0; n < 128; ++n)
    {
        ASSERT_TRUE (items.next());
        ASSERT_EQ (items.getItem().itemID, n + 1);
    }

    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSeparator);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, 129);
    EXPECT_EQ (items.getItem().text, "Pitch bend");
    EXPECT_FALSE (items.next());

    EXPECT_EQ (box.getNumItems(), 129);
    EXPECT_EQ (box.getItemText (0), "0" + dot + "Bank Select");
    EXPECT_EQ (box.getItemText (1), "1" + dot + "Modulation Wheel (coarse)");
    EXPECT_EQ (box.getItemText (3), "3");
    // CC value 128 has the same name as item 129.
    EXPECT_EQ (ccDisplayName (128), "Pitch bend");

    EXPECT_EQ (controls.mode().getNumItems(), 2);
    EXPECT_EQ (controls.mode().getItemText (0), "Replace");
    EXPECT_EQ (controls.mode().getItemId (1), 2);
}

// The mode box must be disabled exactly while the target is pitch bend, however the target got
// there: a parameter change, a user choice, a lane selection or a restored state.
TEST_F (NotesTab, ModeBoxIsDisabledExactlyWhileTheTargetIsPitchBend)
{
    harness::setParameter (processor, lane (0, laneSuffix::cc), 128.0f);
    EXPECT_EQ (controls.target().getSelectedId(), 129);
    EXPECT_EQ (controls.target().getText(), "Pitch bend");
    EXPECT_FALSE (controls.mode().isEnabled());

    controls.target().setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (raw (lane (0, laneSuffix::cc)), 11.0f);
    EXPECT_TRUE (controls.mode().isEnabled());

    // A lane that drives pitch bend disables the box when it is selected, and one that does not enables it.
    harness::setParameter (processor, lane (6, laneSuffix::cc), 128.0f);
    controls.laneList().selectRow (6);
    EXPECT_FALSE (controls.mode().isEnabled());
    controls.laneList().selectRow (0);
    EXPECT_TRUE (controls.mode().isEnabled());

    // A restored state changes the target too.
    juce::MemoryBlock block;
    // The state is saved with lane 0 on pitch bend and then moved to CC 5, so the restore has to
    // switch the target back.
    harness::setParameter (processor, lane (0, laneSuffix::cc), 128.0f);
    processor.getStateInformation (block);
    harness::setParameter (processor, lane (0, laneSuffix::cc), 5.0f);
    EXPECT_TRUE (controls.mode().isEnabled());
    processor.setStateInformation (block.getData(), (int)block.getSize());
    // The test pumps messages until the box is disabled, which allows the restored state to reach
    // the panel after setStateInformation has returned.
    EXPECT_TRUE (messagepump::runUntil ([this] { return ! controls.mode().isEnabled(); }, 10000));
}

// The glide slider steps by 5, so 32 shows as 30 and 33 as 35, the nearest steps. The raw value
// stays 32, and the lone "value" in the sequence shows that snapping the slider wrote nothing
// back.
TEST_F (NotesTab, GlideShowsWholeStepsOfFiveWhileTheParameterKeepsItsValue)
{
    harness::setParameter (processor, lane (0, laneSuffix::glide), 32.0f);
    EXPECT_EQ (controls.glide().getValue(), 30.0);
    EXPECT_EQ (raw (lane (0, laneSuffix::glide)), 32.0f);
    harness::setParameter (processor, lane (0, laneSuffix::glide), 33.0f);
    EXPECT_EQ (controls.glide().getValue(), 35.0);
    EXPECT_EQ (gestures.sequence (lane (0, laneSuffix::glide)), "value");
}

//==============================================================================
const juce::Colour listBackground (0xFF1E222Au);
// The fill behind the selected row of the lane list.
const juce::Colour selectedRow (0xFF2D3440u);
// The dot colour of a lane that is on.
const juce::Colour green (0xFF3FB950u);

/** The centre pixel of row r's status dot, in the list's snapshot. */
juce::Colour dotOf (const juce::Image& list, int row)
{
    // Rows are 30 px tall and the dot's centre sits at x 14, so row 2's dot is read at (14, 75).
    return list.getPixelAt (14, row * 30 + 15);
}

// Lane 2 is switched on and lane 0 off. An off dot is white at alpha 0x40 over its row's fill, so
// it looks different on the selected row 0 and the plain row 1. An on dot is plain green.
TEST_F (NotesTab, LaneDotsShowWhichLanesAreOn)
{
    harness::setParameter (processor, lane (2, laneSuffix::on), 1.0f);
    harness::setParameter (processor, lane (0, laneSuffix::on), 0.0f);
    const auto image = editorrig::snapshot (controls.laneList());

    EXPECT_TRUE (colourNear (dotOf (image, 0), editorrig::over (selectedRow, juce::Colours::white, 0x40 / 255.0f), 2));
    EXPECT_TRUE (
        colourNear (dotOf (image, 1), editorrig::over (listBackground, juce::Colours::white, 0x40 / 255.0f), 2));
    EXPECT_TRUE (colourNear (dotOf (image, 2), green, 2));
    // The selected row's fill, and an unselected row's background beside the dot.
    EXPECT_TRUE (colourNear (image.getPixelAt (4, 15), selectedRow, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (4, 45), listBackground, 2));
}

// The snapshot is taken with no message pumped after the other thread's write, so the list's paint
// must already reflect the current parameter value.
TEST_F (NotesTab, ALaneSwitchedOnFromAnotherThreadIsGreenAtTheNextRepaint)
{
    const auto before = editorrig::snapshot (controls.laneList());
    // A wide tolerance of 10 here ensures that the later check, at a tolerance of 2, cannot pass
    // by accident.
    ASSERT_FALSE (colourNear (dotOf (before, 5), green, 10));

    std::thread host ([this] { harness::setParameter (processor, lane (5, laneSuffix::on), 1.0f); });
    host.join();
    EXPECT_TRUE (colourNear (dotOf (editorrig::snapshot (controls.laneList()), 5), green, 2));
}

// A name for failure output, an accessor that returns the control, and the bounds the control must
// have at 958 x 609.
struct PlacedControl
{
    const char* name;
    std::function<juce::Component&(HumanizePanelTestAccess&)> of;
    juce::Rectangle<int> expected;
};

TEST_F (NotesTab, LayoutAtTheDefaultSize)
{
    // From the panel's inset of 12, the 56 px top band, the 150 px lane list and the lane side's rows.
    const PlacedControl boxes[] = {
        { "playback only", [] (auto& c) -> juce::Component& { return c.playbackOnly(); }, { 766, 12, 180, 26 } },
        { "window", [] (auto& c) -> juce::Component& { return c.window(); }, { 16, 30, 243, 38 } },
        { "threshold", [] (auto& c) -> juce::Component& { return c.threshold(); }, { 267, 30, 243, 38 } },
        { "timing", [] (auto& c) -> juce::Component& { return c.timing(); }, { 518, 30, 244, 38 } },
        { "lane list", [] (auto& c) -> juce::Component& { return c.laneList(); }, { 12, 76, 150, 521 } },
        { "lane on", [] (auto& c) -> juce::Component& { return c.laneOn(); }, { 174, 94, 86, 34 } },
        { "target", [] (auto& c) -> juce::Component& { return c.target(); }, { 260, 96, 150, 28 } },
        { "mode", [] (auto& c) -> juce::Component& { return c.mode(); }, { 418, 96, 110, 28 } },
        { "min", [] (auto& c) -> juce::Component& { return c.min(); }, { 536, 96, 100, 28 } },
        { "max", [] (auto& c) -> juce::Component& { return c.max(); }, { 644, 96, 100, 28 } },
        { "glide", [] (auto& c) -> juce::Component& { return c.glide(); }, { 752, 96, 100, 28 } },
        { "presets", [] (auto& c) -> juce::Component& { return c.presets(); }, { 264, 137, 200, 24 } },
        { "variation", [] (auto& c) -> juce::Component& { return c.variation(); }, { 556, 137, 100, 24 } },
        { "help", [] (auto& c) -> juce::Component& { return c.help(); }, { 174, 579, 772, 18 } },
        { "curve editor", [] (auto& c) -> juce::Component& { return c.curveEditor(); }, { 174, 168, 772, 411 } },
    };

    // Worked from the size: the lane side starts at 174 = 12 + 150 + 12. The list's height is 521
    // = 609 - 12 - 76. The help label ends at 597 = 609 - 12, and the curve editor fills the gap
    // above it, 579 - 168 = 411.
    for (const auto& b : boxes)
        EXPECT_EQ (b.of (controls).getBounds(), b.expected) << b.name;

    // findLabel finds a label by its text. The pointer is dereferenced here, so a renamed label
    // fails as a crash rather than as a mismatch.
    EXPECT_EQ (editorrig::findLabel (panel, "Curve preset")->getBounds(), juce::Rectangle<int> (174, 136, 90, 26));
    EXPECT_EQ (editorrig::findLabel (panel, "Variation %")->getBounds(), juce::Rectangle<int> (480, 136, 76, 26));
    EXPECT_EQ (editorrig::findLabel (panel, "Glide (ms)")->getBounds(), juce::Rectangle<int> (752, 76, 100, 16));
}

// The Notes tab must be the one on show when the editor opens, and its content must get the same
// 958 x 609 as the fixture's own panel.
TEST_F (NotesTab, EditorOpensOnTheNotesTabForAPerson)
{
    auto& window = openEditor();
    ASSERT_EQ (tabsOf (window).getCurrentTabName(), "Notes");
    auto* shown = dynamic_cast<HumanizePanel*> (tabsOf (window).getCurrentContentComponent());
    ASSERT_NE (shown, nullptr);
    // The tab gives the panel the size the layout test uses.
    EXPECT_EQ (shown->getBounds().getWidth(), panel.getWidth());
    EXPECT_EQ (shown->getBounds().getHeight(), panel.getHeight());
    editorrig::writeSnapshot (editorrig::snapshot (window), "notes-tab-default");
}

// The sizes include 0 x 0 and a tall, narrow panel. Every child must keep a non-negative size, and
// painting a snapshot at each size must run through.
TEST_F (NotesTab, SmallSizesLayOutWithoutNegativeSizes)
{
    for (const auto& size : { juce::Point<int> (300, 200), juce::Point<int> (0, 0), juce::Point<int> (30, 700) })
    {
        panel.setSize (size.x, size.y);

        for (auto* child : panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << size.toString();
            EXPECT_GE (child->getHeight(), 0) << size.toString();
        }

        editorrig::snapshot (panel);
    }

    // At 300 x 200 the lane side is 114 px wide: the lane toggle takes 86, the target cell the 28 left.
    panel.setSize (300, 200);
    // 114 is 300 minus the lane side's left edge of 174 and the right inset of 12. Controls with
    // no room left, such as mode and glide, get a width of 0 instead of a negative one.
    EXPECT_EQ (controls.laneOn().getBounds(), juce::Rectangle<int> (174, 94, 86, 34));
    EXPECT_EQ (controls.target().getBounds(), juce::Rectangle<int> (260, 96, 28, 28));
    EXPECT_EQ (controls.mode().getWidth(), 0);
    EXPECT_EQ (controls.glide().getWidth(), 0);
}

// Fixes the user-visible texts and the ranges of the sliders: glide steps by 5 up to 500, and
// variation goes up to 100.
TEST_F (NotesTab, TextsAsTheyStand)
{
    EXPECT_EQ (controls.help().getText(),
               "Double-click: add point  |  Alt-click: delete point  |  Drag between points: bend");
    EXPECT_NE (editorrig::findLabel (panel, "Ensemble timing (" + jucePort::plusMinus() + " ms)"), nullptr);
    EXPECT_NE (editorrig::findLabel (panel, "Window / delay (s)"), nullptr);
    EXPECT_NE (editorrig::findLabel (panel, "Long-note threshold (ms)"), nullptr);
    EXPECT_EQ (controls.presets().getTextWhenNothingSelected(), "Custom");
    EXPECT_EQ (controls.glide().getInterval(), 5.0);
    EXPECT_EQ (controls.glide().getMaximum(), 500.0);
    EXPECT_EQ (controls.variation().getMaximum(), 100.0);
}

//==============================================================================
TEST_F (NotesTab, ACurveEditReachesTheNextLongNote)
{
    // Playback-only is switched off and lane 0's glide and variation are set to 0 before
    // rendering, so that the curve is the only thing under test that shapes the CC values.
    constexpr double sampleRate = 48000.0;
    harness::setParameter (processor, parameterIds::playbackOnly, 0.0f);
    harness::setParameter (processor, lane (0, laneSuffix::glide), 0.0f);
    harness::setParameter (processor, lane (0, laneSuffix::variation), 0.0f);
    processor.prepareToPlay (sampleRate, 512);

    // Through the editor: the peak goes (Alt-click), then the ends to full and to nothing, a falling line.
    auto& curveEditor = controls.curveEditor();
    // At a fixed 220 x 120 the mouse positions below land on known points. mouse::up takes both
    // the press position and the release position.
    curveEditor.setSize (220, 120);
    mouse::click (curveEditor, { 80, 10 }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    mouse::down (curveEditor, { 10, 80 });
    mouse::drag (curveEditor, { 10, 80 }, { 10, 10 });
    mouse::up (curveEditor, { 10, 80 }, { 10, 10 });
    mouse::down (curveEditor, { 210, 55 });
    mouse::drag (curveEditor, { 210, 55 }, { 210, 110 });
    mouse::up (curveEditor, { 210, 55 }, { 210, 110 });
    // Id 0 means no preset is selected: the box shows its "Custom" text because the edited curve
    // matches none.
    EXPECT_EQ (controls.presets().getSelectedId(), 0) << "shows \"Custom\"";

    // 96000 samples is 2 s at 48 kHz. The render runs 6 s beyond the note's end, in blocks of 512
    // samples.
    const juce::int64 noteLength = 96000;
    const harness::Stream input { timedmidi::on (0, 60), timedmidi::off (noteLength, 60) };
    const auto slots = harness::renderSlots (processor, input, 512, noteLength + 6 * 48000);

    std::vector<int> values;

    // Keeps only three-byte control-change messages (status high nibble 0xB0) for controller 1,
    // which is lane 0's default target.
    for (const auto& e : slots[0])
        if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 1)
            values.push_back (e.bytes[2]);

    // At least 10 values, so that the ordering check below covers a real ramp.
    ASSERT_GE (values.size(), 10u);
    // Along the new curve: from full at the note's start, falling all the way, to nothing at its end; the old
    // curve started at 38 and rose to 127 first.
    EXPECT_EQ (values.front(), 127);
    EXPECT_LE (values.back(), 2);

    // Every value must be at or below the one before it. A curve that still rose at any point
    // would fail here.
    for (size_t i = 1; i < values.size(); ++i)
        ASSERT_LE (values[i], values[i - 1]) << i;
}
} // namespace
} // namespace notestab
} // namespace vellicor
