/*
 * Exercises the Monitor tab's MonitorPanel by pushing records into the processor's monitor ring,
 * running a tick through the test access class, and comparing the panel's per-controller histories
 * and note spans with what those records imply. The fixture tests cover several areas: how the tab
 * switches capture and the timer, what a reopened editor keeps, control ranges and layout,
 * draining across the ring's wrap, note-span matching, pruning by window, freezing and slot
 * changes, and which lanes the panel lists for given parameters. An end-to-end fixture renders
 * host MIDI through processBlock while keeping its own copy of what the host sent and what each
 * slot received. It then checks the panel's views against that copy.
 */
#include "Editor/EditorFixture.h"
#include "Editor/MonitorPanelTestAccess.h"
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vellicor
{
// Beside NoteSpan, so that gtest finds them.
static bool operator== (const MonitorPanel::NoteSpan& a, const MonitorPanel::NoteSpan& b)
{
    // Spans compare on all four fields, so an open span (end -1) never equals a closed one with
    // the same start, note and channel.
    return std::tie (a.start, a.end, a.note, a.channel) == std::tie (b.start, b.end, b.note, b.channel);
}

// Gives gtest a readable form of a span in failure messages; note and channel are cast to int so
// they print as numbers.
static void PrintTo (const MonitorPanel::NoteSpan& s, std::ostream* os)
{
    *os << "{" << s.start << ".." << s.end << " note " << (int)s.note << " ch" << (int)s.channel << "}";
}

// Points are equal when both time and value match.
static bool operator== (const MonitorPanel::ControllerPoint& a, const MonitorPanel::ControllerPoint& b)
{
    return a.time == b.time && a.value == b.value;
}

static void PrintTo (const MonitorPanel::ControllerPoint& p, std::ostream* os)
{
    *os << "(" << p.time << ", " << p.value << ")";
}
} // namespace vellicor

namespace vellicor::monitorpaneltest
{
namespace
{
using Access = MonitorPanelTestAccess;
using Points = std::vector<MonitorPanel::ControllerPoint>;
using Spans = std::vector<MonitorPanel::NoteSpan>;
using editorrig::findFirst;
using monitorrig::push;
using monitorrig::record;

// Index of the Monitor tab in the editor's tab bar; the tests use index 2 as some other tab.
constexpr int monitorTab = 3;

// Copies a history deque into a vector so EXPECT_EQ can compare it with a Points literal and print
// both on failure.
Points pointsOf (const std::deque<MonitorPanel::ControllerPoint>& q)
{
    return { q.begin(), q.end() };
}

juce::String dotted (const char* number, const char* name)
{
    // Expected label of a named controller: "CC ", the number, a separator character given as
    // UTF-8 bytes between double spaces, then the name. Controllers without a name appear in the
    // lane table as plain "CC 3".
    return juce::String ("CC ") + number + "  " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "  " + name;
}

/** A panel of its own, as the drawing tests size it, on the fixture's processor. */
class MonitorPanelTest : public EditorFixture
{
protected:
    // This size drives the layout checks: with a 12 px margin the control row ends at x 1012, so
    // the 96 px Freeze button starts at 1012 - 96.
    MonitorPanelTest() { panel.setSize (1024, 608); }

    const std::map<int, MonitorPanel::ControllerHistory>& history() const { return Access::history (panel); }
    const Spans& spans() const { return Access::spans (panel); }
    // Each accessor returns the first child of its type that findFirst reaches, which the tests
    // treat as the Freeze button, the slot box and the window slider.
    juce::TextButton& freezeButton() { return *findFirst<juce::TextButton> (panel); }
    juce::ComboBox& slotBox() { return *findFirst<juce::ComboBox> (panel); }
    juce::Slider& windowSlider() { return *findFirst<juce::Slider> (panel); }

    /** A click on the Freeze button, as a user's (the click flips the toggle, then runs its handler). */
    void clickFreeze()
    {
        // triggerClick delivers the click through the message queue, so the pump is drained before
        // the caller inspects the toggle, the button text or the display time.
        freezeButton().triggerClick();
        messagepump::drain();
    }

    // This panel is built directly on the fixture's processor, apart from any editor, and its
    // timer is never started; tests advance it by calling tick by hand.
    MonitorPanel panel { processor };
};

TEST_F (MonitorPanelTest, CaptureAndTheTickFollowTheMonitorTab)
{
    auto& e = openEditor();
    auto& tabs = tabsOf (e);
    // The cast result is dereferenced unchecked, so this relies on tab 3 holding a MonitorPanel.
    auto& monitor = *dynamic_cast<MonitorPanel*> (tabs.getTabContentComponent (monitorTab));

    EXPECT_FALSE (processor.monitor.captureEnabled);
    EXPECT_FALSE (Access::timerRunning (monitor));

    // Showing the tab turns capture on and starts a 33 ms timer; showing another tab turns both
    // off again.
    tabs.setCurrentTabIndex (monitorTab);
    EXPECT_TRUE (processor.monitor.captureEnabled);
    EXPECT_TRUE (Access::timerRunning (monitor));
    EXPECT_EQ (Access::timerInterval (monitor), 33);

    tabs.setCurrentTabIndex (2);
    EXPECT_FALSE (processor.monitor.captureEnabled);
    EXPECT_FALSE (Access::timerRunning (monitor));

    tabs.setCurrentTabIndex (monitorTab);
    ASSERT_TRUE (processor.monitor.captureEnabled);
    // Closing the editor while the tab is showing must also clear capture, not only a tab switch.
    closeEditor();
    EXPECT_FALSE (processor.monitor.captureEnabled);

    // A new window opens on "Notes" and leaves capture off.
    openEditor();
    EXPECT_FALSE (processor.monitor.captureEnabled);
}

TEST_F (MonitorPanelTest, AReopenedEditorShowsTheStoredSlotAndStartsAfresh)
{
    {
        auto& tabs = tabsOf (openEditor());
        tabs.setCurrentTabIndex (monitorTab);
        auto* monitor = tabs.getCurrentContentComponent();
        // Slot box id 6 is the sixth slot; the processor stores it zero-based, hence monitoredSlot
        // 5 below. The window and Freeze are changed too, to show they are not kept.
        findFirst<juce::ComboBox> (*monitor)->setSelectedId (6, juce::sendNotificationSync);
        findFirst<juce::Slider> (*monitor)->setValue (12.0, juce::sendNotificationSync);
        findFirst<juce::TextButton> (*monitor)->triggerClick();
        messagepump::drain();
    }

    EXPECT_EQ (processor.monitor.monitoredSlot, 5);
    closeEditor();

    // After reopening, only the slot comes back from the processor; the window slider is at its 5
    // s default and Freeze is released.
    auto* monitor = tabsOf (openEditor()).getTabContentComponent (monitorTab);
    EXPECT_EQ (findFirst<juce::ComboBox> (*monitor)->getSelectedId(), 6);
    EXPECT_EQ (findFirst<juce::ComboBox> (*monitor)->getText(), "6");
    EXPECT_EQ (findFirst<juce::Slider> (*monitor)->getValue(), 5.0);
    EXPECT_FALSE (findFirst<juce::TextButton> (*monitor)->getToggleState());
    EXPECT_EQ (findFirst<juce::TextButton> (*monitor)->getButtonText(), "Freeze");
}

TEST_F (MonitorPanelTest, ControlsShowTheirRangesAndTooltips)
{
    // The window runs from 1 to 30 seconds in half-second steps, starting at 5, with an editable
    // text box on the right.
    auto& slider = windowSlider();
    EXPECT_EQ (slider.getMinimum(), 1.0);
    EXPECT_EQ (slider.getMaximum(), 30.0);
    EXPECT_EQ (slider.getInterval(), 0.5);
    EXPECT_EQ (slider.getValue(), 5.0);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (slider.isTextBoxEditable());

    auto& box = slotBox();
    // Sixteen slots with ids 1 to 16 and matching text; id 1, slot index 0, is selected at first.
    ASSERT_EQ (box.getNumItems(), 16);
    EXPECT_EQ (box.getItemText (0), "1");
    EXPECT_EQ (box.getItemId (15), 16);
    EXPECT_EQ (box.getItemText (15), "16");
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getTooltip(), "Each rack slot receives its own rendition - pick which one to watch");

    auto& freeze = freezeButton();
    EXPECT_TRUE (freeze.getClickingTogglesState());
    EXPECT_EQ (freeze.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xFFB03030u));
    EXPECT_EQ (freeze.getTooltip(), "Freeze the display to examine a phrase. Capture resumes when released.");

    // The control row: 12 px in, 30 px high; the button at the right end, the space before it empty.
    EXPECT_EQ (editorrig::findLabel (panel, "Window (s)")->getBounds(), juce::Rectangle<int> (12, 12, 78, 30));
    // Row arithmetic: the label spans 12 to 90 where the slider begins, and the slider ends at
    // 340. A 16 px gap leads to the Slot label at 356, whose 34 px end at 390 where the box
    // starts. The box and button are 24 px high, set 3 px down (y 15) inside the 30 px row.
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (90, 12, 250, 30));
    EXPECT_EQ (editorrig::findLabel (panel, "Slot")->getBounds(), juce::Rectangle<int> (356, 12, 34, 30));
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (390, 15, 64, 24));
    EXPECT_EQ (freeze.getBounds(), juce::Rectangle<int> (1012 - 96, 15, 96, 24));
}

TEST_F (MonitorPanelTest, ATickDrainsEveryReadyRecordInOrderAcrossTheRingsEnd)
{
    // Move the ring's ends close to its wrap, so the batches come in two pieces.
    for (int i = 0; i < MonitorCapture::capacity - 100; ++i)
        push (processor.monitor, record (0, 99, 0, 0));

    // Records of kind 99 are not a known kind, so this tick only advances the read position and
    // leaves no history.
    Access::tick (panel);
    ASSERT_EQ (processor.monitor.fifo.getNumReady(), 0);
    ASSERT_TRUE (history().empty());

    Points expected;

    // Starting 100 slots before the ring's end, these 1000 records run past it, so the tick must
    // read the two pieces in order. Values are i % 128, so they stay in 0..127.
    for (int i = 0; i < 1000; ++i)
    {
        push (processor.monitor, record (i, controllerIn, 7, i % 128));
        expected.push_back ({ i, i % 128 });
    }

    Access::tick (panel);
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 0);
    ASSERT_EQ (history().count (7), 1u);
    EXPECT_EQ (pointsOf (history().at (7).input), expected);
    // Input records fill only the input side, and no other controller gets a history.
    EXPECT_TRUE (history().at (7).output.empty());
    EXPECT_EQ (history().size(), 1u);
}

TEST_F (MonitorPanelTest, ControllerRecordsGoToTheirControllersInputOrOutput)
{
    push (processor.monitor, record (10, controllerIn, 74, 20));
    push (processor.monitor, record (11, controllerOut, 74, 30, 2));
    // Controller number 128 gets a history like any other.
    push (processor.monitor, record (12, controllerOut, 128, 64));
    push (processor.monitor, record (13, 4, 74, 99)); // an unknown kind
    push (processor.monitor, record (14, controllerIn, 74, 21));
    Access::tick (panel);

    // Only controllers 74 and 128 appear; the record of unknown kind 4 adds nothing, although it
    // names controller 74.
    ASSERT_EQ (history().size(), 2u);
    EXPECT_EQ (pointsOf (history().at (74).input), (Points { { 10, 20 }, { 14, 21 } }));
    EXPECT_EQ (pointsOf (history().at (74).output), (Points { { 11, 30 } }));
    EXPECT_TRUE (history().at (128).input.empty());
    EXPECT_EQ (pointsOf (history().at (128).output), (Points { { 12, 64 } }));
    // Controller records never create note spans.
    EXPECT_TRUE (spans().empty());
}

// One parameterised case: a named record sequence and the spans expected after a single tick.
struct SpanCase
{
    const char* name;
    std::vector<MonitorEvent> records;
    Spans expected;
};

// Printing just the name lets PrintToStringParamName use it as the test's name, so names must stay
// valid test-name identifiers.
void PrintTo (const SpanCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoteSpans : public MonitorPanelTest, public ::testing::WithParamInterface<SpanCase>
{
};

TEST_P (NoteSpans, NoteOffsCloseTheNewestOpenSpanOfTheirNoteAndChannel)
{
    for (const auto& r : GetParam().records)
        push (processor.monitor, r);

    Access::tick (panel);
    EXPECT_EQ (spans(), GetParam().expected);
    // Note records never touch the controller histories.
    EXPECT_TRUE (history().empty());
}

// Trace of RepeatedNoteClosesOnlyTheNewer: on at 10, then on at 15; the off at 20 closes the newer
// one (15..20) and the off at 30 the older (10..30). Spans stay in start order. An off before any
// on, or after every matching span is closed, is dropped. A different note or channel leaves the
// span open with end -1.
INSTANTIATE_TEST_SUITE_P (
    Sequences, NoteSpans,
    ::testing::Values (
        SpanCase {
            "OnThenOff", { record (10, noteOnOut, 60, 100), record (20, noteOffOut, 60, 0) }, { { 10, 20, 60, 1 } } },
        SpanCase { "HeldNotes",
                   { record (10, noteOnOut, 60, 100), record (12, noteOnOut, 64, 90, 3) },
                   { { 10, -1, 60, 1 }, { 12, -1, 64, 3 } } },
        SpanCase { "RepeatedNoteClosesOnlyTheNewer",
                   { record (10, noteOnOut, 60, 100), record (15, noteOnOut, 60, 80), record (20, noteOffOut, 60, 0),
                     record (30, noteOffOut, 60, 0) },
                   { { 10, 30, 60, 1 }, { 15, 20, 60, 1 } } },
        SpanCase { "UnmatchedNoteOffIsDropped",
                   { record (5, noteOffOut, 60, 0), record (10, noteOnOut, 60, 100), record (20, noteOffOut, 60, 0),
                     record (30, noteOffOut, 60, 0) },
                   { { 10, 20, 60, 1 } } },
        SpanCase {
            "AnotherChannelOrNoteMatchesNothing",
            { record (10, noteOnOut, 60, 100), record (20, noteOffOut, 60, 0, 2), record (21, noteOffOut, 61, 0) },
            { { 10, -1, 60, 1 } } },
        SpanCase { "UnknownKindIsIgnored",
                   { record (10, noteOnOut, 60, 100), record (15, 7, 60, 0), record (20, noteOffOut, 60, 0) },
                   { { 10, 20, 60, 1 } } }),
    ::testing::PrintToStringParamName());

TEST_F (MonitorPanelTest, PruningKeepsOneAndAQuarterWindowsAndTheValueAtTheirLeftEdge)
{
    // 5 s at 48 kHz: the cutoff lies 300000 samples before the present.
    processor.monitor.sampleRate = 48000.0;
    // Window 5 s × 48000 × 1.25 = 300000 samples, so with the clock at 1000000 the cutoff is
    // 700000.
    processor.monitor.sampleClock = 1000000;
    const juce::int64 cutoff = 700000;

    // Input: 650000 is the last point before the cutoff and stays as the left-edge value, 600000
    // goes and 710000 stays.
    for (const auto t : { 600000, 650000, 710000 })
        push (processor.monitor, record (t, controllerIn, 1, t / 10000));

    // A point exactly at the cutoff is not before it: the one ahead of it stays too.
    for (const auto t : { 600000, 700000, 800000 })
        push (processor.monitor, record (t, controllerOut, 1, t / 10000));

    // A lone point before the cutoff is still the last one before it, so it stays.
    push (processor.monitor, record (100, controllerOut, 2, 5)); // alone and old

    push (processor.monitor, record (cutoff - 10, noteOnOut, 60, 1));
    push (processor.monitor, record (cutoff - 1, noteOffOut, 60, 0)); // ended just before: goes
    push (processor.monitor, record (cutoff - 10, noteOnOut, 61, 1));
    push (processor.monitor, record (cutoff, noteOffOut, 61, 0));    // ended at the cutoff: stays
    push (processor.monitor, record (cutoff - 1, noteOnOut, 62, 1)); // held, begun before: goes
    push (processor.monitor, record (cutoff, noteOnOut, 63, 1));     // held, begun at the cutoff: stays
    push (processor.monitor, record (100, noteOnOut, 64, 1));
    push (processor.monitor, record (cutoff + 50000, noteOffOut, 64, 0)); // long, ends inside: stays

    Access::tick (panel);

    EXPECT_EQ (pointsOf (history().at (1).input), (Points { { 650000, 65 }, { 710000, 71 } }));
    EXPECT_EQ (pointsOf (history().at (1).output), (Points { { 600000, 60 }, { 700000, 70 }, { 800000, 80 } }));
    EXPECT_EQ (pointsOf (history().at (2).output), (Points { { 100, 5 } }));
    // Spans that ended before the cutoff, or are still held but began before it, are removed; one
    // ending or starting exactly at the cutoff, or crossing it, stays.
    EXPECT_EQ (spans(),
               (Spans { { cutoff - 10, cutoff, 61, 1 }, { cutoff, -1, 63, 1 }, { 100, cutoff + 50000, 64, 1 } }));

    // A longer window keeps more: 10 s reaches back 600000 samples from the next present.
    windowSlider().setValue (10.0, juce::sendNotificationSync);
    // 10 s gives 600000 samples, so at 1310000 the cutoff is 710000: 650000 is still the last
    // point before it. At 1360000 the cutoff is 760000, 710000 becomes that point, and 650000 is
    // removed.
    processor.monitor.sampleClock = 1310000;
    Access::tick (panel);
    EXPECT_EQ (pointsOf (history().at (1).input), (Points { { 650000, 65 }, { 710000, 71 } }));
    processor.monitor.sampleClock = 1360000;
    Access::tick (panel);
    EXPECT_EQ (pointsOf (history().at (1).input), (Points { { 710000, 71 } }));
}

TEST_F (MonitorPanelTest, FreezingHoldsTheDisplayAndTheTickUntilReleased)
{
    processor.monitor.sampleClock = 1000;
    // Unfrozen, the display time follows the processor's sample clock.
    EXPECT_EQ (panel.getDisplayTime(), 1000);

    clickFreeze();
    EXPECT_TRUE (freezeButton().getToggleState());
    EXPECT_EQ (freezeButton().getButtonText(), "Frozen");

    processor.monitor.sampleClock = 5000;
    push (processor.monitor, record (4000, controllerIn, 3, 9));
    // While frozen, a tick neither drains the ring nor moves the display, so the record stays
    // queued and no history appears.
    Access::tick (panel);
    EXPECT_EQ (panel.getDisplayTime(), 1000);
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 1);
    EXPECT_TRUE (history().empty());

    clickFreeze();
    EXPECT_FALSE (freezeButton().getToggleState());
    EXPECT_EQ (freezeButton().getButtonText(), "Freeze");
    // Releasing moves the display to the current clock at once, before any tick; the next tick
    // drains what was held back.
    EXPECT_EQ (panel.getDisplayTime(), 5000);
    Access::tick (panel);
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 0);
    EXPECT_EQ (pointsOf (history().at (3).input), (Points { { 4000, 9 } }));

    // Each freeze takes the clock of its own moment.
    processor.monitor.sampleClock = 9000;
    clickFreeze();
    processor.monitor.sampleClock = 9500;
    // The display stays at the clock read when Freeze was clicked, not at the later 9500.
    EXPECT_EQ (panel.getDisplayTime(), 9000);
}

TEST_F (MonitorPanelTest, ChoosingASlotClearsTheHistoriesButNotTheRing)
{
    // One controller and one note record, so both the histories and the spans start out non-empty.
    push (processor.monitor, record (10, controllerOut, 1, 50));
    push (processor.monitor, record (10, noteOnOut, 60, 100));
    Access::tick (panel);
    ASSERT_FALSE (history().empty());
    ASSERT_FALSE (spans().empty());

    // Frozen, so the next two records stay in the ring across the slot change.
    clickFreeze();
    push (processor.monitor, record (20, controllerOut, 1, 51));
    push (processor.monitor, record (30, noteOffOut, 60, 0));

    // At once, also while frozen.
    slotBox().setSelectedId (4, juce::sendNotificationSync);
    // Id 4 selects slot index 3; both views empty immediately while the ring keeps its two
    // records.
    EXPECT_EQ (processor.monitor.monitoredSlot, 3);
    EXPECT_TRUE (history().empty());
    EXPECT_TRUE (spans().empty());
    EXPECT_EQ (processor.monitor.fifo.getNumReady(), 2);

    // The queued records of the old slot go into the cleared histories; the note-off matches nothing.
    clickFreeze();
    Access::tick (panel);
    EXPECT_EQ (pointsOf (history().at (1).output), (Points { { 20, 51 } }));
    // The spans were cleared with the slot change, so the note-off at 30 finds no open note-on and
    // is dropped.
    EXPECT_TRUE (spans().empty());
}

// Parameter ids and values to set, and the expected (controller, label) pairs in the order
// collectLanes returns them.
struct LanesCase
{
    const char* name;
    std::vector<std::pair<juce::String, float>> parameters;
    std::vector<std::pair<int, juce::String>> expected;
};

void PrintTo (const LanesCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonitoredLanes : public MonitorPanelTest, public ::testing::WithParamInterface<LanesCase>
{
};

TEST_P (MonitoredLanes, FollowTheLanesThenThePhraseControllers)
{
    for (const auto& [id, value] : GetParam().parameters)
        harness::setParameter (processor, id, value);

    std::vector<std::pair<int, juce::String>> lanes;

    // Only each lane's controller and label are compared.
    for (const auto& lane : panel.collectLanes())
        lanes.emplace_back (lane.controller, lane.label);

    EXPECT_EQ (lanes, GetParam().expected);
}

// Lane parameter ids come from laneParameterId with the lane index and the on or cc suffix.
const auto laneOn = [] (int lane) { return laneParameterId (lane, laneSuffix::on); };
const auto laneCc = [] (int lane) { return laneParameterId (lane, laneSuffix::cc); };

// In these cases, lanes on the same controller merge into one entry, as does the phrase controller
// when a lane already covers it. When lane 0 is off, the phrase and vib-rate followers add their
// own entries with "  (Phrase)" and "  (Vib rate)" suffixes. Entries follow lane order, not
// controller number, and controller 128 is labelled "Pitch bend".
INSTANTIATE_TEST_SUITE_P (
    Table, MonitoredLanes,
    ::testing::Values (
        LanesCase { "Defaults", { { "phrase_depth_cc", 3.0f } }, { { 1, dotted ("1", "Modulation Wheel (coarse)") } } },
        LanesCase { "TwoLanesOnOneController",
                    { { laneCc (0), 11.0f },
                      { laneOn (2), 1.0f },
                      { laneCc (2), 11.0f },
                      { laneOn (3), 1.0f },
                      { laneCc (3), 3.0f } },
                    { { 11, dotted ("11", "Expression (coarse)") }, { 3, "CC 3" } } },
        LanesCase { "ALaneOnThePhraseController",
                    { { "phrase_on", 1.0f }, { "phrase_cc", 1.0f } },
                    { { 1, dotted ("1", "Modulation Wheel (coarse)") } } },
        LanesCase { "FollowersOffAndOn",
                    { { laneOn (0), 0.0f }, { "phrase_on", 1.0f }, { "phrase_cc", 3.0f }, { "phrase_rate_cc", 11.0f } },
                    { { 3, "CC 3  (Phrase)" }, { 11, dotted ("11", "Expression (coarse)") + "  (Vib rate)" } } },
        LanesCase { "FollowerOnThePhraseControllerAndTheLast",
                    { { laneOn (0), 0.0f },
                      { "phrase_on", 1.0f },
                      { "phrase_cc", 3.0f },
                      { "phrase_depth_cc", 3.0f },
                      { "phrase_rate_cc", 127.0f } },
                    { { 3, "CC 3  (Phrase)" }, { 127, dotted ("127", "Poly Operation") + "  (Vib rate)" } } },
        LanesCase { "PitchBendInLaneOrder",
                    { { laneOn (0), 0.0f },
                      { laneOn (5), 1.0f },
                      { laneCc (5), 3.0f },
                      { laneOn (1), 1.0f },
                      { laneCc (1), 128.0f } },
                    { { 128, "Pitch bend" }, { 3, "CC 3" } } }),
    ::testing::PrintToStringParamName());

//==============================================================================
// End to end: the host's MIDI through block processing into the Monitor tab.

class MonitorEndToEnd : public EditorFixture
{
protected:
    MonitorEndToEnd()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        // The processor is given a rate, block size and play head before any block is rendered.
        processor.prepareToPlay (sampleRate, blockSize);
        processor.setPlayHead (&head);
    }

    ~MonitorEndToEnd() override
    {
        closeEditor();
        // The play head is a member of this fixture and dies before the processor in the base, so
        // it is detached here.
        processor.setPlayHead (nullptr);
    }

    /** Renders seconds of a phrase: long notes, the two lane controllers moving under them, and a tick
        every three blocks. Keeps what the host sent (shifted by the look-ahead) and what each slot got. */
    void play (double seconds, MonitorPanel& monitor)
    {
        // Blocks are truncated: 3 s × 48000 / 512 = 281.25, so 281 blocks are rendered.
        const auto blocks = (int)(seconds * sampleRate / blockSize);

        for (int b = 0; b < blocks; ++b, clock += blockSize)
        {
            harness::Block block (blockSize);

            // Every 40 blocks a note-on at offset 17, with the note cycling through 60..64; the
            // matching note-off comes 36 blocks later at offset 90.
            if (b % 40 == 0)
                block.add (juce::MidiMessage::noteOn (1, 60 + (b / 40) % 5, (juce::uint8) (70 + b % 40)), 17);

            if (b % 40 == 36)
                block.add (juce::MidiMessage::noteOff (1, 60 + (b / 40) % 5), 90);

            // Every fourth block, starting at block 1, moves CC 1, 11 and 2 at offsets 5, 200 and
            // 300.
            if (b % 4 == 1)
            {
                block.add (juce::MidiMessage::controllerEvent (1, 1, (b * 3) % 128), 5);
                block.add (juce::MidiMessage::controllerEvent (1, 11, 127 - (b * 5) % 128), 200);
                block.add (juce::MidiMessage::controllerEvent (1, 2, 90 + b % 30), 300);
            }

            // Host controllers are stamped with the absolute sample time plus the look-ahead
            // shift, since input records appear that far after the host sent them.
            for (const auto m : block.midi)
                if (m.getMessage().isController())
                    hostControllers[m.getMessage().getControllerNumber()].push_back (
                        { clock + shift + m.samplePosition, m.getMessage().getControllerValue() });

            processor.processBlock (block.audio, block.midi);

            for (int s = 0; s < 2; ++s)
                for (const auto m : processor.slotMidi[(size_t)s])
                {
                    const auto& msg = m.getMessage();
                    // Slot output is stamped without the shift; the slot's MIDI already sits on
                    // the delayed timeline.
                    const auto t = clock + m.samplePosition;

                    if (msg.isController())
                        slotControllers[s][msg.getControllerNumber()].push_back ({ t, msg.getControllerValue() });
                    else if (msg.isNoteOn())
                        slotSpans[s].push_back ({ t, -1, (std::uint8_t)msg.getNoteNumber(), 1 });
                    else if (msg.isNoteOff())
                        for (auto it = slotSpans[s].rbegin(); it != slotSpans[s].rend(); ++it)
                            if (it->end < 0 && it->note == msg.getNoteNumber())
                            {
                                it->end = t;
                                break;
                            }
                }

            // A tick every third block, plus a final tick after the loop, so the ring is empty
            // when play returns.
            if (b % 3 == 2)
                Access::tick (monitor);
        }

        Access::tick (monitor);
    }

    // Clears only the fixture's own copies; the clock keeps running, so the next play continues on
    // the same timeline.
    void forget()
    {
        hostControllers.clear();
        for (int s = 0; s < 2; ++s)
        {
            slotControllers[s].clear();
            slotSpans[s].clear();
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    // 0.5 s at 48000 Hz is 24000 samples.
    static constexpr juce::int64 shift = 24000; // the 0.5 s look-ahead

    TestPlayHead head;
    juce::int64 clock = 0;
    std::map<int, Points> hostControllers;
    std::map<int, Points> slotControllers[2];
    Spans slotSpans[2];
};

TEST_F (MonitorEndToEnd, TheMonitoredSlotsLanesShowInputShapedOutputAndNotes)
{
    head.sampleRate = sampleRate;
    harness::setParameter (processor, "window", 0.5f);
    harness::setParameter (processor, "timing_var", 40.0f);
    harness::setParameter (processor, laneParameterId (1, laneSuffix::on), 1.0f); // lane 1 targets CC 11
    harness::setParameter (processor, "phrase_on", 1.0f);
    // Lane 0 on CC 1, lane 1 on CC 11 and the phrase controller on CC 2 give the three lanes
    // checked below.
    harness::setParameter (processor, "phrase_cc", 2.0f);

    auto& e = openEditor();
    auto& tabs = tabsOf (e);
    tabs.setCurrentTabIndex (monitorTab);
    auto& monitor = *dynamic_cast<MonitorPanel*> (tabs.getCurrentContentComponent());
    ASSERT_TRUE (processor.monitor.captureEnabled);
    ASSERT_EQ (monitor.collectLanes().size(), 3u);

    play (3.0, monitor);

    const auto& history = Access::history (monitor);

    for (const auto cc : { 1, 11, 2 })
    {
        ASSERT_EQ (history.count (cc), 1u) << cc;
        EXPECT_FALSE (hostControllers[cc].empty());
        // Input must match the host's stream and output slot 0's stream, point for point.
        EXPECT_EQ (pointsOf (history.at (cc).input), hostControllers[cc]) << cc;
        EXPECT_EQ (pointsOf (history.at (cc).output), slotControllers[0][cc]) << cc;
        // The lanes shape what the slot gets: it is not the host's stream moved in time.
        EXPECT_NE (pointsOf (history.at (cc).output), hostControllers[cc]) << cc;
    }

    ASSERT_FALSE (slotSpans[0].empty());
    // The panel's spans must equal those rebuilt from slot 0's note messages.
    EXPECT_EQ (Access::spans (monitor), slotSpans[0]);

    editorrig::writeSnapshot (editorrig::snapshot (e), "monitor-live");

    auto* freeze = findFirst<juce::TextButton> (monitor);
    freeze->triggerClick();
    messagepump::drain();
    // The window changes while frozen; the snapshot shows the held display, then Freeze is
    // released.
    findFirst<juce::Slider> (monitor)->setValue (2.0, juce::sendNotificationSync);
    editorrig::writeSnapshot (editorrig::snapshot (e), "monitor-frozen");
    freeze->triggerClick();
    messagepump::drain();

    // Slot 2 (index 1) gets its own rendition: the monitor follows it from the switch on.
    forget();
    // Id 2 selects slot index 1.
    findFirst<juce::ComboBox> (monitor)->setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (Access::history (monitor).empty());
    play (2.0, monitor);

    ASSERT_FALSE (slotSpans[1].empty());
    // The second slot's notes differ from the first's, and the panel follows the new slot.
    EXPECT_NE (slotSpans[1], slotSpans[0]);
    EXPECT_EQ (Access::spans (monitor), slotSpans[1]);
    EXPECT_EQ (pointsOf (Access::history (monitor).at (2).output), slotControllers[1][2]);
    // The input side is the host's stream whichever slot is watched.
    EXPECT_EQ (pointsOf (Access::history (monitor).at (11).input), hostControllers[11]);

    // Nothing monitored: the message in place of the lanes, the notes as before.
    for (const auto& id :
         { laneParameterId (0, laneSuffix::on), laneParameterId (1, laneSuffix::on), juce::String ("phrase_on") })
        harness::setParameter (processor, id, 0.0f);

    // With lanes 0 and 1 and the phrase controller off, nothing is monitored; this case is checked
    // only through the written snapshot.
    editorrig::writeSnapshot (editorrig::snapshot (e), "monitor-empty");
}
} // namespace
} // namespace vellicor::monitorpaneltest
