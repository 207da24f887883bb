/*
 * Tests of the phrase settings page. Each test builds a PhrasePanel over the fixture's processor
 * and finds the combos, sliders, note field and toggle by type and order. The checks cover what
 * the controls show, the parameter values and begin/value/end gesture sequences a user edit
 * writes, and automation from the host or another thread reaching the controls without being
 * written back. They also check the layout at the default, short and tiny sizes, and caption font
 * sizes. The last tests work the page through the editor's own window and write snapshots of it.
 */
#include "Editor/PhrasePanel.h"
#include "Editor/EditorFixture.h"
#include "ExpectedJuceAssertions.h"
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <tuple>

namespace vellicor
{
namespace
{
using editorrig::findAll;
using editorrig::findLabel;

/** The panel's controls, found as a user sees them: combos and sliders in the order the rows show them. */
struct PhraseControls
{
    // Each control is found by type, in the order findAll returns the panel's children, which is
    // the order the rows show them.
    explicit PhraseControls (juce::Component& panel)
    {
        auto combos = findAll<juce::ComboBox> (panel);
        auto sliders = findAll<juce::Slider> (panel);
        // Only direct children that open an editor on one click count as fields, so the captions,
        // which are labels too, are left out.
        auto fields =
            findAll<juce::Label> (panel, [&panel] (juce::Label& l)
                                  { return l.getParentComponent() == &panel && l.isEditableOnSingleClick(); });
        EXPECT_EQ (combos.size(), 3u);
        EXPECT_EQ (sliders.size(), 6u);
        EXPECT_EQ (fields.size(), 1u);

        // On a count mismatch every pointer stays null, so found() is false and each test's
        // ASSERT_TRUE stops it before any pointer is used.
        if (combos.size() != 3 || sliders.size() != 6 || fields.size() != 1)
            return;

        // Top to bottom: dynamics CC, vibrato depth CC, vibrato rate CC.
        std::tie (phraseCc, depthCc, rateCc) = std::tuple (combos[0], combos[1], combos[2]);
        std::tie (depthScale, rateScale, gap, silence, octave, variation) =
            std::tuple (sliders[0], sliders[1], sliders[2], sliders[3], sliders[4], sliders[5]);
        lowNote = fields[0];
        on = editorrig::findFirst<juce::ToggleButton> (panel);
    }

    // lowNote is set only after the count check passes, so testing it covers the combos and
    // sliders too; the toggle is looked up on its own and needs its own test.
    bool found() const { return lowNote != nullptr && on != nullptr; }

    juce::ComboBox *phraseCc = nullptr, *depthCc = nullptr, *rateCc = nullptr;
    juce::Slider *depthScale = nullptr, *rateScale = nullptr, *gap = nullptr, *silence = nullptr, *octave = nullptr,
                 *variation = nullptr;
    juce::Label* lowNote = nullptr;
    juce::ToggleButton* on = nullptr;
};

class PhraseTab : public EditorFixture
{
protected:
    // The content area of a 960 x 696 editor: 960 - 2 for the outline and 696 - 56 (header) - 31
    // (tab bar and outline) = 609.
    PhraseTab() { panel.setSize (958, 609); }

    // The plain parameter value, not the normalised 0..1 one, so controller numbers and notes
    // compare directly.
    float raw (const char* id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    /** The user types text into the note field and commits it (Return, or clicking elsewhere). */
    void typeNote (const juce::String& text)
    {
        // The panel is off screen: the field's text editor cannot take the keyboard focus there.
        const ExpectedJuceAssertions offScreen { "juce_Component.cpp:2990" };
        controls.lowNote->showEditor();
        auto* textEditor = controls.lowNote->getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (text, true);
        // Passing false keeps the typed text, so hiding the editor commits it the way Return or a
        // click elsewhere does.
        controls.lowNote->hideEditor (false);
    }

    // Listening before the panel exists, so anything its construction wrote would show.
    editorrig::GestureCounter gestures { processor };
    // Declared after gestures and before controls: members are built in this order, and
    // PhraseControls needs the panel's children to exist.
    PhrasePanel panel { processor };
    PhraseControls controls { panel };
};

TEST_F (PhraseTab, ShowsTheParametersCurrentValues)
{
    ASSERT_TRUE (controls.found());
    // Item ids are the controller number plus one, since a combo item id of 0 is not allowed.
    EXPECT_EQ (controls.phraseCc->getSelectedId(), 2); // phrase_cc 1
    // Id 129, one past the 128 controller ids, stands for "Off".
    EXPECT_EQ (controls.depthCc->getSelectedId(), 129);
    EXPECT_EQ (controls.depthCc->getText(), "Off");
    EXPECT_EQ (controls.rateCc->getSelectedId(), 129);
    EXPECT_EQ (controls.lowNote->getText(), "C0");
    EXPECT_FALSE (controls.on->getToggleState());
    EXPECT_EQ (controls.gap->getValue(), 100.0);
    EXPECT_EQ (controls.silence->getValue(), 1000.0);
    EXPECT_EQ (controls.octave->getValue(), 70.0);
    EXPECT_EQ (controls.variation->getValue(), 10.0);
    EXPECT_EQ (controls.depthScale->getValue(), 100.0);
    EXPECT_EQ (controls.rateScale->getValue(), 100.0);

    // Showing values wrote nothing back.
    EXPECT_TRUE (gestures.touchedParameters().isEmpty()) << gestures.touchedParameters().joinIntoString (", ");
}

TEST_F (PhraseTab, ControllerBoxesListEveryControllerByIdAndOnlyTheFollowersOfferOff)
{
    ASSERT_TRUE (controls.found());
    auto& dynamics = *controls.phraseCc;
    EXPECT_EQ (dynamics.getNumItems(), 128);
    // The dynamics box has no "Off" item, so looking up id 129 finds no index.
    EXPECT_EQ (dynamics.indexOfItemId (129), -1);

    for (int n = 0; n < 128; ++n)
        ASSERT_EQ (dynamics.getItemId (n), n + 1);

    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    EXPECT_EQ (dynamics.getItemText (0), "0" + dot + "Bank Select");
    EXPECT_EQ (dynamics.getItemText (1), "1" + dot + "Modulation Wheel (coarse)");
    // A controller with a name shows its number, the separator and the name; one without a name,
    // such as 3, shows only its number.
    EXPECT_EQ (dynamics.getItemText (3), "3");
    EXPECT_EQ (dynamics.getItemText (127), "127" + dot + "Poly Operation");

    // The followers' menus are walked item by item, since the combo's item list alone would not
    // show the separator.
    for (auto* follower : { controls.depthCc, controls.rateCc })
    {
        // "Off", a separator, then the same 128 controllers.
        juce::PopupMenu::MenuItemIterator items (*follower->getRootMenu());
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, 129);
        EXPECT_EQ (items.getItem().text, "Off");
        ASSERT_TRUE (items.next());
        EXPECT_TRUE (items.getItem().isSeparator);

        for (int n = 0; n < 128; ++n)
        {
            ASSERT_TRUE (items.next());
            ASSERT_EQ (items.getItem().itemID, n + 1);
            ASSERT_EQ (items.getItem().text, dynamics.getItemText (n));
        }

        // The menu ends right after controller 127: "Off", one separator and 128 items, nothing
        // else.
        EXPECT_FALSE (items.next());
        EXPECT_EQ (follower->getTooltip(), "Mirrors the dynamics CC output onto this controller, scaled by the "
                                           "percentage - e.g. vibrato that breathes with the phrase");
    }
}

// One combo choice and the raw value it must write; the value is always the item id minus one.
struct ChoiceCase
{
    int box; // 0 dynamics, 1 depth, 2 rate
    const char* parameterId;
    int itemId;
    float written;
};

// Lets gtest name each table row by parameter and item instead of printing raw bytes.
void PrintTo (const ChoiceCase& c, std::ostream* os)
{
    *os << c.parameterId << ", item " << c.itemId;
}

class PhraseChoices : public PhraseTab, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P (PhraseChoices, EachChoiceWritesItsValueAsOneGesture)
{
    ASSERT_TRUE (controls.found());
    const auto& c = GetParam();
    // Picks the combo by row index, matching the box field of the case.
    auto* box = std::array { controls.phraseCc, controls.depthCc, controls.rateCc }[(size_t)c.box];

    // A synchronous notification makes the write happen inside this call, before the checks run.
    box->setSelectedId (c.itemId, juce::sendNotificationSync);

    EXPECT_EQ (raw (c.parameterId), c.written);
    EXPECT_EQ (gestures.sequence (c.parameterId), "begin value end");
    EXPECT_EQ (gestures.touchedParameters(), juce::StringArray (c.parameterId));
    EXPECT_EQ (box->getSelectedId(), c.itemId);
}

// For example, item 75 in the dynamics box writes 74, and item 128 writes 127, the last
// controller.
INSTANTIATE_TEST_SUITE_P (
    Table, PhraseChoices,
    ::testing::Values (ChoiceCase { 0, "phrase_cc", 1, 0.0f }, ChoiceCase { 0, "phrase_cc", 75, 74.0f },
                       ChoiceCase { 0, "phrase_cc", 128, 127.0f }, ChoiceCase { 1, "phrase_depth_cc", 2, 1.0f },
                       ChoiceCase { 1, "phrase_depth_cc", 1, 0.0f }, ChoiceCase { 2, "phrase_rate_cc", 128, 127.0f },
                       ChoiceCase { 2, "phrase_rate_cc", 12, 11.0f }));

TEST_F (PhraseTab, ChoosingOffWritesTheTopStep)
{
    ASSERT_TRUE (controls.found());
    // Moving the parameter away from the top step first makes choosing "Off" a real change, and
    // clearing the counter keeps the setup write out of the check.
    harness::setParameter (processor, "phrase_rate_cc", 7.0f);
    gestures.clear();

    controls.rateCc->setSelectedId (129, juce::sendNotificationSync);
    // "Off" is stored as 128, the step just past controller 127.
    EXPECT_EQ (raw ("phrase_rate_cc"), 128.0f);
    EXPECT_EQ (gestures.sequence ("phrase_rate_cc"), "begin value end");
}

TEST_F (PhraseTab, AutomationOnlyMovesTheSelection)
{
    ASSERT_TRUE (controls.found());
    harness::setParameter (processor, "phrase_cc", 11.0f);
    harness::setParameter (processor, "phrase_depth_cc", 128.0f);
    harness::setParameter (processor, "phrase_rate_cc", 0.0f);

    // Automation to 11 selects id 12; 128 shows as "Off" (129); 0 selects id 1.
    EXPECT_EQ (controls.phraseCc->getSelectedId(), 12);
    EXPECT_EQ (controls.depthCc->getSelectedId(), 129);
    EXPECT_EQ (controls.rateCc->getSelectedId(), 1);

    // Only the host's own changes reached it (the rate box moved away from "Off" too).
    EXPECT_EQ (gestures.sequence ("phrase_cc"), "value");
    // A lone "value" with no begin or end means the panel only moved its selection and wrote
    // nothing back.
    EXPECT_EQ (gestures.sequence ("phrase_rate_cc"), "value");
    EXPECT_EQ (raw ("phrase_cc"), 11.0f);
    EXPECT_EQ (raw ("phrase_rate_cc"), 0.0f);
}

// One typed text, the note value and field text it must leave, and whether it must be written.
struct NoteCase
{
    const char* typed;
    float value;       // "phrase_low" afterwards
    const char* shown; // the field afterwards
    bool written;
};

void PrintTo (const NoteCase& c, std::ostream* os)
{
    *os << "\"" << c.typed << "\"";
}

class PhraseNoteField : public PhraseTab, public ::testing::WithParamInterface<NoteCase>
{
};

TEST_P (PhraseNoteField, ValidNamesAreWrittenAndShownCanonicallyAnythingElseRestoresTheField)
{
    ASSERT_TRUE (controls.found());
    const auto& c = GetParam();
    // Every case starts from the default 12, which the field shows as C0.
    ASSERT_EQ (raw ("phrase_low"), 12.0f);

    typeNote (c.typed);

    EXPECT_EQ (raw ("phrase_low"), c.value);
    EXPECT_EQ (controls.lowNote->getText(), c.shown);
    EXPECT_EQ (gestures.sequence ("phrase_low"), c.written ? "begin value end" : "");
    EXPECT_EQ (gestures.touchedParameters().size(), c.written ? 1 : 0);
}

// Middle C is C4 = 60, so C-1 is 0 and G9 is 127; G#9 would be 128 and is refused, as is an inner
// space. Flats are shown as sharps (db3 = 49 shows C#3) and outer spaces are trimmed.
INSTANTIATE_TEST_SUITE_P (
    Table, PhraseNoteField,
    ::testing::Values (NoteCase { "C4", 60.0f, "C4", true }, NoteCase { "db3", 49.0f, "C#3", true },
                       NoteCase { " f#1 ", 30.0f, "F#1", true }, NoteCase { "C-1", 0.0f, "C-1", true },
                       NoteCase { "G9", 127.0f, "G9", true }, NoteCase { "x", 12.0f, "C0", false },
                       NoteCase { "", 12.0f, "C0", false }, NoteCase { "G#9", 12.0f, "C0", false },
                       NoteCase { "C 4", 12.0f, "C0", false },
                       // The note already set: nothing is written, so the field
                       // keeps what was typed.
                       NoteCase { "c0", 12.0f, "c0", false }));

TEST_F (PhraseTab, AutomationFromAnotherThreadReachesTheNoteFieldOnTheMessageThread)
{
    ASSERT_TRUE (controls.found());
    // The write comes from a thread other than the message thread, the way a host's automation
    // thread does it.
    std::thread host ([this] { harness::setParameter (processor, "phrase_low", 61.0f); });
    host.join();

    // The attachment hands the change to the message thread; the field is only touched there.
    EXPECT_EQ (controls.lowNote->getText(), "C0");
    // Dispatches the pending messages so the change queued for the message thread reaches the
    // field.
    ASSERT_TRUE (messagepump::drain());
    // 61 is one above C4 = 60, so the field shows C#4.
    EXPECT_EQ (controls.lowNote->getText(), "C#4");

    std::thread again ([this] { harness::setParameter (processor, "phrase_rate_cc", 5.0f); });
    again.join();
    ASSERT_TRUE (messagepump::drain());
    // Rate controller 5 selects item id 6.
    EXPECT_EQ (controls.rateCc->getSelectedId(), 6);
}

TEST_F (PhraseTab, ScaleSlidersShowPercentAndTheBlockSlidersTheirParametersText)
{
    ASSERT_TRUE (controls.found());

    // The two follower scales run from 0 to 200 percent and show their values with a " %" suffix.
    for (auto* scale : { controls.depthScale, controls.rateScale })
    {
        EXPECT_EQ (scale->getTextFromValue (100.0), "100 %");
        EXPECT_EQ (scale->getTextFromValue (0.0), "0 %");
        EXPECT_EQ (scale->getMinimum(), 0.0);
        EXPECT_EQ (scale->getMaximum(), 200.0);
        EXPECT_EQ (scale->getTextBoxWidth(), 56);
    }

    // The four block sliders are horizontal, with an editable 70 px text box on the right.
    for (auto* block : { controls.gap, controls.silence, controls.octave, controls.variation })
    {
        EXPECT_EQ (block->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (block->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (block->getTextBoxWidth(), 70);
        EXPECT_TRUE (block->isTextBoxEditable());
    }

    // The gap slider's text has no unit suffix; the unit is in its caption.
    EXPECT_EQ (controls.gap->getTextFromValue (250.0), "250");
    EXPECT_EQ (controls.silence->getMaximum(), 5000.0);
}

//==============================================================================
using Box = juce::Rectangle<int>;

// One box per control and caption, top to bottom in the order expectLayout compares them.
struct ExpectedLayout
{
    Box on, dynamicsLabel, dynamics, depthLabel, depth, depthScale, rateLabel, rate, rateScale, lowNoteLabel, lowNote,
        gapLabel, gap, silenceLabel, silence, octaveLabel, octave, variationLabel, variation, help;
};

void expectLayout (juce::Component& panel, const PhraseControls& c, const ExpectedLayout& e)
{
    auto caption = [&panel] (const char* text) -> Box
    {
        auto* label = findLabel (panel, text);
        // A missing caption gives (-1, -1, -1, -1), so the comparison fails instead of
        // dereferencing null.
        return label != nullptr ? label->getBounds() : Box (-1, -1, -1, -1);
    };
    // The help text has no fixed caption, so it is found by how its text starts.
    auto* help = editorrig::findFirst<juce::Label> (panel, [] (juce::Label& l)
                                                    { return l.getText().startsWith ("A phrase is"); });
    ASSERT_NE (help, nullptr);

    EXPECT_EQ (c.on->getBounds(), e.on);
    EXPECT_EQ (caption ("Dynamics CC"), e.dynamicsLabel);
    EXPECT_EQ (c.phraseCc->getBounds(), e.dynamics);
    EXPECT_EQ (caption ("Vibrato depth CC"), e.depthLabel);
    EXPECT_EQ (c.depthCc->getBounds(), e.depth);
    EXPECT_EQ (c.depthScale->getBounds(), e.depthScale);
    EXPECT_EQ (caption ("Vibrato rate CC"), e.rateLabel);
    EXPECT_EQ (c.rateCc->getBounds(), e.rate);
    EXPECT_EQ (c.rateScale->getBounds(), e.rateScale);
    EXPECT_EQ (caption ("Ignore notes below"), e.lowNoteLabel);
    EXPECT_EQ (c.lowNote->getBounds(), e.lowNote);
    EXPECT_EQ (caption ("Max gap between phrase notes (ms)"), e.gapLabel);
    EXPECT_EQ (c.gap->getBounds(), e.gap);
    EXPECT_EQ (caption ("Silence before a phrase (ms)"), e.silenceLabel);
    EXPECT_EQ (c.silence->getBounds(), e.silence);
    EXPECT_EQ (caption ("Scale per octave above the first note (%)"), e.octaveLabel);
    EXPECT_EQ (c.octave->getBounds(), e.octave);
    EXPECT_EQ (caption ("Variation per instrument (%)"), e.variationLabel);
    EXPECT_EQ (c.variation->getBounds(), e.variation);
    EXPECT_EQ (help->getBounds(), e.help);
}

// Width 958 less 16 px margins on each side gives 926. The combo rows are 34 px apart, each with a
// 24 px combo 1 px below its 26 px caption row, and the follower scales start at 126 + 220 + 12 =
// 358. The block rows are an 18 px caption over a 30 px slider, 56 px apart.
TEST_F (PhraseTab, DefaultSizeFitsEveryRowWithTheHelpTextsFullHeight)
{
    ASSERT_TRUE (controls.found());
    // The page of a 960 x 696 editor.
    expectLayout (panel, controls,
                  { { 16, 16, 926, 28 },   { 16, 56, 110, 26 },  { 126, 57, 220, 24 }, { 16, 90, 110, 26 },
                    { 126, 91, 220, 24 },  { 358, 90, 220, 26 }, { 16, 124, 110, 26 }, { 126, 125, 220, 24 },
                    { 358, 124, 220, 26 }, { 16, 158, 110, 26 }, { 126, 159, 70, 24 }, { 16, 200, 926, 18 },
                    { 16, 218, 926, 30 },  { 16, 256, 926, 18 }, { 16, 274, 926, 30 }, { 16, 312, 926, 18 },
                    { 16, 330, 926, 30 },  { 16, 368, 926, 18 }, { 16, 386, 926, 30 }, { 16, 436, 926, 72 } });
}

TEST_F (PhraseTab, ShortPanelsShrinkTheBottomRowsFirst)
{
    ASSERT_TRUE (controls.found());

    // 500 - 16 leaves a bottom of 484, so the help text starting at 436 gets 48 of its 72 px.
    panel.setSize (958, 500);
    const auto help = editorrig::findFirst<juce::Label> (panel, [] (juce::Label& l)
                                                         { return l.getText().startsWith ("A phrase is"); });
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getBounds(), Box (16, 436, 926, 48));

    // At 400 the bottom is 384: the variation caption loses 2 px (16 of 18), and its slider and
    // the help text get no height.
    panel.setSize (958, 400);
    EXPECT_EQ (findLabel (panel, "Variation per instrument (%)")->getBounds(), Box (16, 368, 926, 16));
    EXPECT_EQ (controls.variation->getBounds(), Box (16, 384, 926, 0));
    EXPECT_EQ (help->getBounds(), Box (16, 384, 926, 0));
}

TEST_F (PhraseTab, ATinyPanelLaysOutWithNothingOutsideIt)
{
    ASSERT_TRUE (controls.found());
    // 300 - 32 gives 268 wide and 200 - 16 a bottom of 184; the combos get 284 - 126 = 158 px,
    // which leaves the scales at x 284 with width 0.
    panel.setSize (300, 200);

    // 268 x 168 inside the margins: the rows down to the note field fit, everything below is empty,
    // and the follower rows' sliders get no width.
    expectLayout (panel, controls,
                  { { 16, 16, 268, 28 },  { 16, 56, 110, 26 },  { 126, 57, 158, 24 }, { 16, 90, 110, 26 },
                    { 126, 91, 158, 24 }, { 284, 90, 0, 26 },   { 16, 124, 110, 26 }, { 126, 125, 158, 24 },
                    { 284, 124, 0, 26 },  { 16, 158, 110, 26 }, { 126, 159, 70, 24 }, { 16, 184, 268, 0 },
                    { 16, 184, 268, 0 },  { 16, 184, 268, 0 },  { 16, 184, 268, 0 },  { 16, 184, 268, 0 },
                    { 16, 184, 268, 0 },  { 16, 184, 268, 0 },  { 16, 184, 268, 0 },  { 16, 184, 268, 0 } });

    // Smaller than the margins themselves, so no child can get any area.
    panel.setSize (20, 20);

    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty()) << child->getBounds().toString();
}

TEST_F (PhraseTab, FollowerCaptionsKeepTheDefaultLabelFontTheOthersAreSmaller)
{
    // A label built with no settings gives the reference height the follower captions must keep.
    const auto defaultHeight = juce::Label().getFont().getHeight();

    for (const auto* text : { "Vibrato depth CC", "Vibrato rate CC" })
        EXPECT_EQ (findLabel (panel, text)->getFont().getHeight(), defaultHeight) << text;

    for (const auto* text :
         { "Dynamics CC", "Ignore notes below", "Max gap between phrase notes (ms)", "Silence before a phrase (ms)",
           "Scale per octave above the first note (%)", "Variation per instrument (%)" })
        EXPECT_EQ (findLabel (panel, text)->getFont().getHeight(), 13.0f) << text;

    EXPECT_GT (defaultHeight, 13.0f);
}

//==============================================================================
// Through the editor's window, as a user works the tab.

using PhraseTabOnScreen = PhraseTab;

// The gesture counter is cleared after the tab is opened, so only the three edits below count: one
// per parameter.
TEST_F (PhraseTabOnScreen, MouseAndKeysInTheWindowMakeOneGesturePerEdit)
{
    auto& e = openEditor();
    auto& tabs = tabsOf (e);
    editorrig::DesktopWindow window (e);

    // The tab's button, then the controls of the page it shows.
    auto* phraseTabButton = tabs.getTabbedButtonBar().getTabButton (0);
    // Tab 0 is the phrase page, so the click brings it up.
    window.click (*phraseTabButton, editorrig::DesktopWindow::centreOf (*phraseTabButton));
    ASSERT_EQ (tabs.getCurrentTabIndex(), 0);
    // The controls are looked up again inside the editor's own page, not in the fixture's separate
    // panel.
    PhraseControls shown (*tabs.getCurrentContentComponent());
    ASSERT_TRUE (shown.found());
    gestures.clear();

    // A point near the toggle's left edge, where its tick box is drawn.
    window.click (*shown.on, { 10, 14 });
    EXPECT_EQ (raw ("phrase_on"), 1.0f);
    EXPECT_EQ (gestures.sequence ("phrase_on"), "begin value end");

    // The scale slider's track runs across its width less the text box.
    auto& slider = *shown.depthScale;
    // Dragging 100 px to the right along the track raises the scale above its default of 100.
    window.drag (slider, { 40, 13 }, { 140, 13 });
    EXPECT_GT (raw ("phrase_depth_scale"), 100.0f);
    EXPECT_EQ (gestures.sequence ("phrase_depth_scale"), "begin value end");

    window.click (*shown.lowNote, editorrig::DesktopWindow::centreOf (*shown.lowNote));
    ASSERT_NE (shown.lowNote->getCurrentTextEditor(), nullptr) << "one click opens the note field";
    // Typed keys go to the open note field; Return commits them, and "db3" becomes 49, shown as
    // C#3.
    window.type ("db3");
    window.press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (raw ("phrase_low"), 49.0f);
    EXPECT_EQ (shown.lowNote->getText(), "C#3");
    EXPECT_EQ (gestures.sequence ("phrase_low"), "begin value end");

    // Exactly three parameters were touched, one for each edit, so no other control wrote
    // anything.
    EXPECT_EQ (gestures.touchedParameters().size(), 3);
}

TEST_F (PhraseTab, SnapshotOfTheWholeEditorOnThePhraseTab)
{
    auto& e = openEditor();
    tabsOf (e).setCurrentTabIndex (0);
    // A long controller name in the dynamics box and a follower switched on, as a user sets them.
    harness::setParameter (processor, "phrase_cc", 80.0f);
    harness::setParameter (processor, "phrase_depth_cc", 1.0f);
    editorrig::writeSnapshot (editorrig::snapshot (e), "editor-phrase-960x696");

    // 760 x 560 is the smallest size the editor's limits allow.
    e.setSize (760, 560);
    editorrig::writeSnapshot (editorrig::snapshot (e), "editor-phrase-760x560");
}
} // namespace
} // namespace vellicor
