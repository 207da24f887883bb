/*
 * Tests the user curve preset store and the Notes tab's preset box. The store reads, adds or
 * replaces, matches, renames and removes named point lists kept as XML under one settings entry.
 * Fixtures delete the settings directory first, so each test starts with no file. Store results
 * are checked through a fresh SettingsFile, which sees only what reached the disk. Box tests drive
 * the combo box by item id (0 custom, 1 to 8 factory, 1000 upward user presets, then the actions)
 * and check the lane curve and the shown item. Dialog tests pump messages until the modal
 * AlertWindow appears, then answer it with key presses or button clicks.
 */
#include "Editor/EditorFixture.h"
#include "Editor/FactoryCurvePreset.h"
#include "Editor/HumanizePanelTestAccess.h"
#include "Editor/UserCurvePresetStore.h"
#include "ExpectedJuceAssertions.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vellicor
{
namespace curvepresettest
{
namespace
{
namespace mouse = editorrig::directMouse;

using Points = std::vector<CurvePoint>;

// The settings key holding the presets' XML; tests write raw entries under it and read it back.
constexpr auto entryKey = UserCurvePresetStore::settingsKey;

::testing::AssertionResult samePoints (const Points& actual, const Points& expected)
{
    // Uses exact float equality, not a tolerance; a size mismatch fails before any element is
    // compared.
    auto same = actual.size() == expected.size();

    // Stops at the first differing point, because same turns false and ends the loop.
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].position == expected[i].position && actual[i].value == expected[i].value &&
               actual[i].curvature == expected[i].curvature;

    if (same)
        return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure();

    // Only the actual points are listed, each as a (position, value, curvature) triple, so a
    // failure shows what was loaded.
    for (const auto& p : actual)
        failure << "(" << p.position << ", " << p.value << ", " << p.curvature << ") ";

    return failure;
}

// Keeps order and duplicates, so name comparisons also check the order of the presets.
juce::StringArray namesOf (const std::vector<UserCurvePreset>& presets)
{
    juce::StringArray names;

    for (const auto& p : presets)
        names.add (p.name);

    return names;
}

/** What the settings file holds now, read as another instance would. */
std::vector<UserCurvePreset> presetsInFile()
{
    // A new SettingsFile rereads the file, so the result ignores anything held only in the memory
    // of the stores under test.
    SettingsFile fresh;
    UserCurvePresetStore store (&fresh);
    store.loadPresets();
    return store.getPresets();
}

juce::String fileBytes()
{
    // The raw text of the settings file, used to show that a cancelled action left every byte as
    // it was.
    return SettingsFile::getDefaultFile().loadFileAsString();
}

// The two lists differ in point count and values, so a store or curve holding one never matches
// the other.
const Points somePoints { { 0, 0.3f, 0.25f }, { 0.5f, 0.9f, 0 }, { 1, 0.55f, 0 } };
const Points otherPoints { { 0, 0.1f, 0 }, { 1, 0.8f, -0.5f } };

//==============================================================================
/** Every test starts without a settings file (each test program has a fresh HOME of its own). */
class UserCurvePresets : public ::testing::Test
{
protected:
    // Removes the whole directory, so neither the file nor the entry exists when a test begins.
    void SetUp() override { SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively(); }

    // Writes an entry as a plain string through its own SettingsFile and saves it, so a store
    // created afterwards reads it from disk.
    static void store (const char* entry)
    {
        SettingsFile settings;
        settings.setValue (entryKey, juce::String (entry));
        ASSERT_TRUE (settings.saveIfNeeded());
    }
};

// One row of the loading table: a label, the raw entry, and the presets expected after loading.
struct LoadCase
{
    const char* what;
    // A null entry writes nothing, so the case runs with no settings file at all.
    const char* entry; // nullptr: no entry at all
    std::vector<UserCurvePreset> expected;
};

// Gives gtest the label to print for a failing row, instead of the struct's bytes.
void PrintTo (const LoadCase& c, std::ostream* os)
{
    *os << c.what;
}

class UserCurvePresetLoading : public UserCurvePresets, public ::testing::WithParamInterface<LoadCase>
{
};

// Writes the row's entry, loads it the way another instance would, and compares names and then
// points.
TEST_P (UserCurvePresetLoading, ReadsWhatTheEntryHolds)
{
    // Tags are matched whatever their case, on purpose; the framework asserts on every such match.
    const ExpectedJuceAssertions tagsOfAnyCase { "juce_XmlElement.cpp:476" };
    const auto& c = GetParam();

    if (c.entry != nullptr)
        store (c.entry);

    const auto loaded = presetsInFile();
    // ASSERT stops the test when the counts differ, so the index loop below never reads past the
    // end of expected.
    ASSERT_EQ (namesOf (loaded), namesOf (c.expected));

    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_TRUE (samePoints (loaded[i].points, c.expected[i].points)) << loaded[i].name;
}

// In the "missing and non-numeric" row, t="abc" and the missing curvature both give 0, so the
// first point is (0, 0.5, 0). The unsorted and single-point rows show that loading neither sorts
// nor clamps; normalising happens only when a preset is applied.
INSTANTIATE_TEST_SUITE_P (
    Table, UserCurvePresetLoading,
    ::testing::Values (
        LoadCase { "upper-case tags",
                   R"(<USER_CURVE_PRESETS><PRESET name="Soft"><POINT t="0" v="0.25" curvature="0.5"/>)"
                   R"(<POINT t="1" v="0.75" curvature="0"/></PRESET></USER_CURVE_PRESETS>)",
                   { { "Soft", { { 0, 0.25f, 0.5f }, { 1, 0.75f, 0 } } } } },
        LoadCase { "lower-case tags under any root",
                   R"(<whatever><preset name="Soft"><point t="0" v="0.25" curvature="0.5"/>)"
                   R"(<point t="1" v="0.75" curvature="0"/></preset></whatever>)",
                   { { "Soft", { { 0, 0.25f, 0.5f }, { 1, 0.75f, 0 } } } } },
        LoadCase { "presets without a name are dropped",
                   R"(<USER_CURVE_PRESETS><PRESET><POINT t="0" v="1"/></PRESET><PRESET name=""><POINT t="0"/>)"
                   R"(</PRESET><PRESET name="Kept"><POINT t="0" v="1"/></PRESET></USER_CURVE_PRESETS>)",
                   { { "Kept", { { 0, 1, 0 } } } } },
        LoadCase { "presets without points are dropped",
                   R"(<USER_CURVE_PRESETS><PRESET name="Empty"/><PRESET name="Other"><OTHER t="1"/></PRESET>)"
                   R"(</USER_CURVE_PRESETS>)",
                   {} },
        LoadCase { "missing and non-numeric numbers read as 0",
                   R"(<USER_CURVE_PRESETS><PRESET name="Odd"><POINT t="abc" v="0.5"/><POINT v="x" t="1"/>)"
                   R"(</PRESET></USER_CURVE_PRESETS>)",
                   { { "Odd", { { 0, 0.5f, 0 }, { 1, 0, 0 } } } } },
        LoadCase { "numbers that are not finite read as 0",
                   R"(<USER_CURVE_PRESETS><PRESET name="Nan"><POINT t="nan" v="inf" curvature="-inf"/>)"
                   R"(<POINT t="1" v="1e999" curvature="NaN"/></PRESET></USER_CURVE_PRESETS>)",
                   { { "Nan", { { 0, 0, 0 }, { 1, 0, 0 } } } } },
        LoadCase { "points stay as stored: unsorted, out of range, one alone",
                   R"(<USER_CURVE_PRESETS><PRESET name="Back"><POINT t="1" v="2"/><POINT t="0.5" v="-1"/>)"
                   R"(</PRESET><PRESET name="One"><POINT t="0.4" v="0.6" curvature="3"/></PRESET>)"
                   R"(</USER_CURVE_PRESETS>)",
                   { { "Back", { { 1, 2, 0 }, { 0.5f, -1, 0 } } }, { "One", { { 0.4f, 0.6f, 3 } } } } },
        LoadCase { "names are kept as they are, duplicates too",
                   R"(<USER_CURVE_PRESETS><PRESET name=" A "><POINT/></PRESET><PRESET name=" A "><POINT/></PRESET>)"
                   R"(</USER_CURVE_PRESETS>)",
                   { { " A ", { { 0, 0, 0 } } }, { " A ", { { 0, 0, 0 } } } } },
        LoadCase { "an entry that is not XML", "not <xml", {} }, LoadCase { "no entry", nullptr, {} }));

// With a null settings file the store keeps presets in memory only, returns 0-based indices from
// adding, and never creates the file.
TEST_F (UserCurvePresets, WithoutASettingsFileThePresetsLiveInTheStoreOnly)
{
    UserCurvePresetStore store (nullptr);
    store.loadPresets();
    EXPECT_TRUE (store.getPresets().empty());
    // The first preset added lands at index 0, and the call returns that index.
    EXPECT_EQ (store.addOrReplacePreset ("Mine", somePoints), 0);
    EXPECT_TRUE (store.renamePreset (0, "Yours"));
    EXPECT_EQ (namesOf (store.getPresets()), juce::StringArray ("Yours"));
    EXPECT_TRUE (store.removePreset (0));
    EXPECT_TRUE (store.getPresets().empty());
    EXPECT_FALSE (SettingsFile::getDefaultFile().exists());
}

// Checks the on-disk layout: a USER_CURVE_PRESETS root, one PRESET with a name attribute, and
// POINT children with attributes t, v and curvature in that order.
TEST_F (UserCurvePresets, SavesEachPointAsNumbersThatReadBackExactly)
{
    SettingsFile settings;
    UserCurvePresetStore store (&settings);
    store.loadPresets();
    ASSERT_EQ (store.addOrReplacePreset ("Mine", somePoints), 0);

    SettingsFile fresh;
    // Read through a fresh SettingsFile, so the entry must already have been saved to disk by
    // addOrReplacePreset.
    const auto xml = fresh.getXmlValue (entryKey);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("USER_CURVE_PRESETS"));
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* preset = xml->getChildElement (0);
    EXPECT_EQ (preset->getTagName(), "PRESET");
    EXPECT_EQ (preset->getStringAttribute ("name"), "Mine");
    ASSERT_EQ (preset->getNumChildElements(), 3);
    const auto* point = preset->getChildElement (0);
    EXPECT_EQ (point->getTagName(), "POINT");
    ASSERT_EQ (point->getNumAttributes(), 3);
    EXPECT_EQ (point->getAttributeName (0), "t");
    EXPECT_EQ (point->getAttributeName (1), "v");
    EXPECT_EQ (point->getAttributeName (2), "curvature");
    // The double attribute cast to float must equal 0.3f, so the written text reads back as the
    // same float.
    EXPECT_EQ ((float)point->getDoubleAttribute ("v"), 0.3f);
    EXPECT_TRUE (samePoints (presetsInFile().at (0).points, somePoints));
}

// A query curve and the index findMatchingPreset should return, or -1 for no match.
struct MatchCase
{
    Points query;
    int expected;
};

// Each field may differ by 0.0009 but not by 0.001, so the bound is strictly less than a
// thousandth. A different point count never matches.
TEST_F (UserCurvePresets, MatchesWhenEveryFieldDiffersByLessThanAThousandth)
{
    UserCurvePresetStore store (nullptr);
    store.addOrReplacePreset ("Flat half", { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } });
    // Holds the same points as "Flat half", so the first row shows that the earlier index wins
    // among equal presets.
    store.addOrReplacePreset ("Same points", { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } });

    const MatchCase cases[] = {
        { { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } }, 0 }, // the first of two equal presets
        { { { 0, 0.5f, 0.0009f }, { 1, 0.5f, 0 } }, 0 },
        { { { 0, 0.5f, -0.0009f }, { 1, 0.5f, 0 } }, 0 },
        { { { 0, 0.5f, 0.001f }, { 1, 0.5f, 0 } }, -1 },
        { { { 0.001f, 0.5f, 0 }, { 1, 0.5f, 0 } }, -1 },
        { { { 0, 0.5f, 0 }, { 1, 0.5f, -0.001f } }, -1 },
        { { { 0, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 1, 0.5f, 0 } }, -1 },
        { { { 0, 0.5f, 0 } }, -1 },
    };

    // The message prints the point count and first curvature, which tell the rows apart.
    for (const auto& c : cases)
        EXPECT_EQ (store.findMatchingPreset (c.query), c.expected)
            << c.query.size() << " points, first curvature " << c.query[0].curvature;
}

// "MY curve" matches "My Curve" regardless of case, so both calls return index 1. The file keeps
// the first spelling, with the points of the second call.
TEST_F (UserCurvePresets, ANameDifferingOnlyInCaseReplacesThePointsAndKeepsTheStoredName)
{
    SettingsFile settings;
    UserCurvePresetStore store (&settings);
    store.loadPresets();
    store.addOrReplacePreset ("Other", otherPoints);
    ASSERT_EQ (store.addOrReplacePreset ("My Curve", somePoints), 1);
    ASSERT_EQ (store.addOrReplacePreset ("MY curve", otherPoints), 1);

    const auto inFile = presetsInFile();
    EXPECT_EQ (namesOf (inFile), juce::StringArray ("Other", "My Curve"));
    EXPECT_TRUE (samePoints (inFile[1].points, otherPoints));
}

// Two stores share one file through separate SettingsFile objects. Each change goes through the
// file, so neither store drops the other's presets or unrelated keys.
TEST_F (UserCurvePresets, TwoInstancesKeepEachOthersPresets)
{
    SettingsFile first, second;
    // An unrelated key saved beforehand; the last check proves the presets' writes left it intact.
    first.setValue ("pluginList", "<KNOWNPLUGINS/>");
    ASSERT_TRUE (first.saveIfNeeded());
    UserCurvePresetStore a (&first), b (&second);
    a.loadPresets();
    b.loadPresets();

    a.addOrReplacePreset ("One", somePoints);
    b.addOrReplacePreset ("Two", otherPoints);
    // b shows "One" after its own add, so adding also picks up what a saved before.
    EXPECT_EQ (namesOf (b.getPresets()), juce::StringArray ("One", "Two"));
    EXPECT_EQ (namesOf (presetsInFile()), juce::StringArray ("One", "Two"));

    // a still shows only "One": it renames and deletes what it shows, found again in the file.
    EXPECT_TRUE (a.renamePreset (0, "Uno"));
    EXPECT_EQ (namesOf (presetsInFile()), juce::StringArray ("Uno", "Two"));
    // b's index 0 still says "One", which a renamed to "Uno". The remove fails, and b's list is
    // refreshed from the file.
    EXPECT_FALSE (b.removePreset (0)) << "b's \"One\" is gone from the file";
    EXPECT_EQ (namesOf (b.getPresets()), juce::StringArray ("Uno", "Two"));
    // After the refresh, index 1 is "Two", so this remove succeeds.
    EXPECT_TRUE (b.removePreset (1));
    EXPECT_EQ (namesOf (presetsInFile()), juce::StringArray ("Uno"));

    SettingsFile fresh;
    EXPECT_EQ (fresh.getValue ("pluginList"), "<KNOWNPLUGINS/>");
}

//==============================================================================
/** Starts a test with no settings file, before the processor reads it: the user presets another test
    of the program saved are not in this one's menu. */
struct NoSettingsFile
{
    // As the first base of CurvePresetBox, this is constructed before EditorFixture and its
    // processor, which the language guarantees for bases in declaration order.
    NoSettingsFile() { SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively(); }
};

/** The preset box of a Notes tab. */
class CurvePresetBox : private NoSettingsFile, public EditorFixture
{
protected:
    // A fixed size fixes the handle positions in pixels; the drag test relies on Flat's handles
    // sitting at (10, 10) and (210, 10).
    CurvePresetBox() { controls.curveEditor().setSize (220, 120); }

    // Synchronous notification, so the panel has applied the choice or opened its dialog before
    // choose returns.
    void choose (int id) { controls.presets().setSelectedId (id, juce::sendNotificationSync); }
    Points curvePoints() { return controls.currentCurve().getPoints(); }
    int shownId() { return controls.presets().getSelectedId(); }

    // Walks the top-level menu items; an id that is absent is recorded as a test failure and
    // reported as disabled.
    bool itemEnabled (int id)
    {
        for (juce::PopupMenu::MenuItemIterator items (*controls.presets().getRootMenu()); items.next();)
            if (items.getItem().itemID == id)
                return items.getItem().isEnabled;

        ADD_FAILURE() << "no item " << id;
        return false;
    }

    // Built on the fixture's processor; declared before controls, so it exists when controls is
    // constructed from it.
    HumanizePanel panel { processor };
    HumanizePanelTestAccess controls { panel };
};

struct FactoryCase
{
    const char* name;
    Points points;
};

TEST_F (CurvePresetBox, EachFactoryPresetAppliesItsPointsAndShowsItself)
{
    // Ids 1 to 8 are the table index plus one, in this order.
    const FactoryCase table[] = {
        { "Swell & settle", { { 0, 0.30f, 0 }, { 0.35f, 1.0f, 0 }, { 1.0f, 0.55f, 0 } } },
        { "Messa di voce", { { 0, 0.25f, -0.3f }, { 0.5f, 1.0f, -0.3f }, { 1.0f, 0.25f, 0 } } },
        { "Crescendo", { { 0, 0.15f, -0.2f }, { 1.0f, 1.0f, 0 } } },
        { "Diminuendo", { { 0, 1.0f, -0.2f }, { 1.0f, 0.15f, 0 } } },
        { "Attack & sustain", { { 0, 0.2f, 0.5f }, { 0.15f, 0.9f, 0 }, { 1.0f, 0.85f, 0 } } },
        { "Fade at end", { { 0, 0.8f, 0 }, { 0.6f, 0.75f, -0.3f }, { 1.0f, 0.15f, 0 } } },
        { "Sforzando", { { 0, 1.0f, 0 }, { 0.15f, 0.4f, -0.2f }, { 1.0f, 0.9f, 0 } } },
        { "Flat", { { 0, 1.0f, 0 }, { 1.0f, 1.0f, 0 } } },
    };

    // A new lane's curve is the first.
    EXPECT_EQ (shownId(), 1);
    EXPECT_EQ (controls.presets().getText(), "Swell & settle");
    // Ties the table to the factory list, so a preset added or removed there fails here.
    ASSERT_EQ (getFactoryCurvePresets().size(), std::size (table));

    // From the last backwards, so each choice changes the curve.
    for (int i = (int)std::size (table) - 1; i >= 0; --i)
    {
        SCOPED_TRACE (table[i].name);
        // For example, i = 7 chooses id 8 ("Flat") and expects two points at value 1.0.
        choose (i + 1);
        EXPECT_TRUE (samePoints (curvePoints(), table[i].points));
        EXPECT_EQ (shownId(), i + 1);
        EXPECT_EQ (controls.presets().getText(), table[i].name);
        // Rename and delete stay disabled while a factory preset is shown.
        EXPECT_FALSE (itemEnabled (HumanizePanel::renameId));
        EXPECT_FALSE (itemEnabled (HumanizePanel::deleteId));
    }

    // Only the current lane's curve changed.
    EXPECT_TRUE (samePoints (processor.laneCurves[1].getPoints(), makeDefaultLaneCurve()));
}

// With a fresh file there are no user presets, so only factory ids, a separator (recorded as -1)
// and the three actions appear.
TEST_F (CurvePresetBox, TheMenuListsFactoryThenUserPresetsThenTheActions)
{
    juce::PopupMenu::MenuItemIterator items (*controls.presets().getRootMenu());
    std::vector<int> ids;

    while (items.next())
        ids.push_back (items.getItem().isSeparator ? -1 : items.getItem().itemID);

    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, -1, 9001, 9002, 9003 }));
    EXPECT_EQ (controls.presets().getItemText (controls.presets().indexOfItemId (9001)), "Save as preset...");
    EXPECT_EQ (controls.presets().getItemText (controls.presets().indexOfItemId (9002)), "Rename preset...");
    EXPECT_EQ (controls.presets().getItemText (controls.presets().indexOfItemId (9003)), "Delete preset");
}

TEST_F (CurvePresetBox, ADraggedPointShowsCustomUnlessItMatchesAnotherPreset)
{
    // Dragging the right handle from y 10 to y 40 lowers its value, so the curve matches nothing
    // and the box shows id 0 with empty text.
    choose (8); // Flat: handles at (10, 10) and (210, 10)
    mouse::down (controls.curveEditor(), { 210, 10 });
    mouse::drag (controls.curveEditor(), { 210, 10 }, { 210, 40 });
    EXPECT_EQ (shownId(), 0);
    EXPECT_EQ (controls.presets().getText(), "");

    // Back to where it was: Flat again, while the same drag goes on.
    mouse::drag (controls.curveEditor(), { 210, 10 }, { 210, 10 });
    mouse::up (controls.curveEditor(), { 210, 10 }, { 210, 10 });
    EXPECT_EQ (shownId(), 8);
}

TEST_F (CurvePresetBox, ACurveWithinAThousandthOfAPresetShowsIt)
{
    // The second point differs from Flat by 0.0009 in value and curvature, which is inside the
    // tolerance.
    controls.currentCurve().setPoints ({ { 0, 1, 0 }, { 1, 0.9991f, 0.0009f } });
    controls.laneList().selectRow (0);
    // Choosing 0 still ends with the box showing whichever preset the current points match.
    choose (0);
    EXPECT_EQ (shownId(), 8);

    // A curvature of 0.001 is not strictly below a thousandth, so nothing matches and the box
    // shows 0.
    controls.currentCurve().setPoints ({ { 0, 1, 0 }, { 1, 1, 0.001f } });
    choose (0);
    EXPECT_EQ (shownId(), 0);
}

TEST_F (CurvePresetBox, AStoredPresetIsAppliedNormalised)
{
    // Presets are added straight to the store; a newly built panel is then used, whose menu lists
    // them as 1000 and 1001.
    auto& store = controls.userPresets();
    store.addOrReplacePreset ("Alone", { { 0.4f, 0.6f, 0 } });
    store.addOrReplacePreset ("Backwards", { { 1, 0.2f, 0 }, { 0, 0.7f, 0.5f } });
    HumanizePanel reopened (processor);
    HumanizePanelTestAccess c (reopened);

    // Id 1001 is "Backwards"; applied, its points come out sorted by position.
    c.presets().setSelectedId (1001, juce::sendNotificationSync);
    EXPECT_TRUE (samePoints (c.currentCurve().getPoints(), { { 0, 0.7f, 0.5f }, { 1, 0.2f, 0 } }));
    EXPECT_EQ (c.presets().getSelectedId(), 0) << "sorted, the curve is no longer the stored one";

    // A single point makes the default curve.
    c.presets().setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_TRUE (samePoints (c.currentCurve().getPoints(), makeDefaultLaneCurve()));
    EXPECT_EQ (c.presets().getSelectedId(), 1);
}

//==============================================================================
// The dialogs are windows of their own and take the keyboard focus: they take turns on the display.
class CurvePresetDialogsOnScreen : public CurvePresetBox
{
protected:
    // Null when no modal component is open or when it is not an AlertWindow.
    static juce::AlertWindow* dialog()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    static juce::AlertWindow& waitForDialog()
    {
        // The jassert below stops a debug run before a null pointer is dereferenced if the wait
        // timed out.
        EXPECT_TRUE (messagepump::runUntil ([] { return dialog() != nullptr; }, 10000));
        jassert (dialog() != nullptr);
        return *dialog();
    }

    static void waitUntilClosed()
    {
        EXPECT_TRUE (messagepump::runUntil ([] { return dialog() == nullptr; }, 10000)) << "the dialog stayed open";
        // Drains the queue after the dialog closes, so the panel's handling of the answer has run
        // before the test checks anything.
        messagepump::drain();
    }

    /** Types a name into the open name dialog and presses key (through the window, as a user does). */
    static void answerName (const juce::String& name, const juce::KeyPress& pressed)
    {
        auto& d = waitForDialog();
        auto* field = d.getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // Sends the change notification, as typing would.
        field->setText (name, true);
        // Gives the field focus so the key press reaches the window the way a user's would.
        field->grabKeyboardFocus();
        ASSERT_NE (d.getPeer(), nullptr);
        // The key goes through the window's peer, so the dialog's own handling of Return and
        // Escape is what gets tested.
        d.getPeer()->handleKeyPress (pressed);
        waitUntilClosed();
    }

    static void click (const char* button)
    {
        // Finds the button by its text in the open dialog.
        auto* b = editorrig::findButton (waitForDialog(), button);
        ASSERT_NE (b, nullptr) << button;
        b->triggerClick();
        waitUntilClosed();
    }

    void saveAs (const juce::String& name)
    {
        // Opens the save dialog and answers it with the given name followed by Return.
        choose (HumanizePanel::saveAsId);
        answerName (name, juce::KeyPress (juce::KeyPress::returnKey));
    }

    const juce::KeyPress returnKey { juce::KeyPress::returnKey };
    const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };
};

TEST_F (CurvePresetDialogsOnScreen, SaveRenameAndDeleteRoundTripsThroughTheFile)
{
    // Choosing 0 after setting the points leaves the box showing custom, since somePoints matches
    // no factory preset.
    controls.currentCurve().setPoints (somePoints);
    choose (0);
    ASSERT_EQ (shownId(), 0);

    // Save as: the dialog starts empty for a custom curve.
    choose (HumanizePanel::saveAsId);
    EXPECT_EQ (shownId(), 0) << "the box names the curve, not the action";
    EXPECT_EQ (waitForDialog().getName(), "Save curve preset");
    EXPECT_EQ (waitForDialog().getTextEditorContents ("name"), "");
    // The leading and trailing spaces are trimmed, so "Gentle rise" is stored and shown as id
    // 1000, the first user preset.
    answerName ("  Gentle rise ", returnKey);

    auto inFile = presetsInFile();
    ASSERT_EQ (namesOf (inFile), juce::StringArray ("Gentle rise"));
    EXPECT_TRUE (samePoints (inFile[0].points, somePoints));
    EXPECT_EQ (shownId(), 1000);
    EXPECT_EQ (controls.presets().getText(), "Gentle rise");
    EXPECT_TRUE (itemEnabled (HumanizePanel::renameId));
    EXPECT_TRUE (itemEnabled (HumanizePanel::deleteId));

    // Save as again with the name in other letter case: the points are replaced, the stored name stays.
    controls.currentCurve().setPoints (otherPoints);
    choose (HumanizePanel::saveAsId);
    EXPECT_EQ (waitForDialog().getTextEditorContents ("name"), "");
    // The name differs from "Gentle rise" only in case, so its points are replaced while the
    // stored spelling remains.
    answerName ("GENTLE RISE", returnKey);
    inFile = presetsInFile();
    ASSERT_EQ (namesOf (inFile), juce::StringArray ("Gentle rise"));
    EXPECT_TRUE (samePoints (inFile[0].points, otherPoints));

    // Rename starts from the preset's name.
    choose (HumanizePanel::renameId);
    EXPECT_EQ (waitForDialog().getName(), "Rename curve preset");
    EXPECT_EQ (waitForDialog().getTextEditorContents ("name"), "Gentle rise");
    answerName ("Slow swell", returnKey);
    EXPECT_EQ (namesOf (presetsInFile()), juce::StringArray ("Slow swell"));
    EXPECT_EQ (controls.presets().getText(), "Slow swell");

    // Delete asks first.
    choose (HumanizePanel::deleteId);
    EXPECT_EQ (waitForDialog().getName(), "Delete curve preset");
    // Deleting clears the shown id to 0, disables delete, and leaves otherPoints on the curve.
    click ("OK");
    EXPECT_TRUE (presetsInFile().empty());
    EXPECT_EQ (shownId(), 0);
    EXPECT_FALSE (itemEnabled (HumanizePanel::deleteId));
    EXPECT_TRUE (samePoints (curvePoints(), otherPoints)) << "deleting a preset leaves the curve";
}

TEST_F (CurvePresetDialogsOnScreen, CancelEscapeAndBlankNamesLeaveTheFileAsItWas)
{
    // One of the blank names holds a line feed, which the one-line name field asserts on.
    const ExpectedJuceAssertions lineFeedInOneLineField { "juce_TextEditor.cpp:1255" };
    controls.currentCurve().setPoints (somePoints);
    saveAs ("Kept");
    const auto before = fileBytes();
    ASSERT_TRUE (before.contains ("Kept"));
    controls.currentCurve().setPoints (otherPoints);

    const std::pair<juce::String, juce::KeyPress> answers[] = {
        { "New", escapeKey }, { "", returnKey }, { "   ", returnKey }, { "\t \n", returnKey }
    };

    for (const auto& [name, keyPress] : answers)
    {
        choose (HumanizePanel::saveAsId);
        answerName (name, keyPress);
        EXPECT_EQ (fileBytes(), before) << "\"" << name << "\"";
    }

    choose (HumanizePanel::saveAsId);
    click ("Cancel");
    EXPECT_EQ (fileBytes(), before);

    // The curve equals "Kept" again, so the box shows it and rename and delete act on it.
    controls.currentCurve().setPoints (somePoints);
    choose (0);
    choose (HumanizePanel::renameId);
    answerName ("Other", escapeKey);
    choose (HumanizePanel::renameId);
    answerName (" ", returnKey);
    choose (HumanizePanel::deleteId);
    click ("Cancel");
    EXPECT_EQ (fileBytes(), before);
    // Every cancelled or blank answer left the name shown, as well as the file, unchanged.
    EXPECT_EQ (controls.presets().getText(), "Kept");
}

TEST_F (CurvePresetDialogsOnScreen, DeletingTheFirstOfThreeMovesTheOthersDown)
{
    // Saved in order, A, B and C become ids 1000, 1001 and 1002.
    const Points curves[] = { { { 0, 0.1f, 0 }, { 1, 0.2f, 0 } },
                              { { 0, 0.3f, 0 }, { 1, 0.4f, 0 } },
                              { { 0, 0.5f, 0 }, { 1, 0.6f, 0 } } };
    const char* names[] = { "A", "B", "C" };

    for (int i = 0; i < 3; ++i)
    {
        controls.currentCurve().setPoints (curves[i]);
        saveAs (names[i]);
    }

    // Choosing A first makes it the preset that delete acts on.
    choose (1000);
    ASSERT_TRUE (samePoints (curvePoints(), curves[0]));
    choose (HumanizePanel::deleteId);
    click ("OK");

    EXPECT_EQ (namesOf (presetsInFile()), juce::StringArray ("B", "C"));
    EXPECT_EQ (controls.presets().getItemText (controls.presets().indexOfItemId (1000)), "B");
    // The remaining presets move down one id, and 1002 no longer exists.
    EXPECT_EQ (controls.presets().getItemText (controls.presets().indexOfItemId (1001)), "C");
    EXPECT_EQ (controls.presets().indexOfItemId (1002), -1);
    choose (1001);
    EXPECT_TRUE (samePoints (curvePoints(), curves[2]));
}

TEST_F (CurvePresetDialogsOnScreen, SavingAFactoryShapeKeepsShowingTheFactoryPreset)
{
    // Flat's shape saved under a user name matches both presets, yet the box keeps factory id 8,
    // so rename stays disabled.
    choose (8);
    saveAs ("My flat");
    EXPECT_EQ (namesOf (presetsInFile()), juce::StringArray ("My flat"));
    EXPECT_EQ (shownId(), 8);
    EXPECT_FALSE (itemEnabled (HumanizePanel::renameId));

    // Saving again starts from the user preset's name, though the factory preset is shown.
    choose (HumanizePanel::saveAsId);
    // The save dialog is prefilled with the user preset matching the curve, not with the factory
    // name that is shown.
    EXPECT_EQ (waitForDialog().getTextEditorContents ("name"), "My flat");
    click ("Cancel");
}

TEST_F (CurvePresetDialogsOnScreen, ADialogAnsweredAfterTheEditorClosedChangesNothing)
{
    // The editor's second tab (index 1) holds the Notes panel that this test drives.
    auto& window = openEditor();
    auto* notes = dynamic_cast<HumanizePanel*> (tabsOf (window).getTabContentComponent (1));
    ASSERT_NE (notes, nullptr);
    HumanizePanelTestAccess c (*notes);
    c.currentCurve().setPoints (somePoints);
    c.presets().setSelectedId (0, juce::sendNotificationSync);
    c.presets().setSelectedId (HumanizePanel::saveAsId, juce::sendNotificationSync);
    answerName ("Before", returnKey);
    const auto before = fileBytes();
    ASSERT_TRUE (before.contains ("Before"));

    // The delete question, then the window closes under it.
    c.presets().setSelectedId (HumanizePanel::deleteId, juce::sendNotificationSync);
    waitForDialog();
    // The window closes while the delete question is still open; answering OK afterwards must
    // leave the file byte-identical.
    closeEditor();
    click ("OK");
    EXPECT_EQ (fileBytes(), before);

    // The same for a name dialog.
    auto& again = openEditor();
    HumanizePanelTestAccess d (*dynamic_cast<HumanizePanel*> (tabsOf (again).getTabContentComponent (1)));
    d.presets().setSelectedId (HumanizePanel::renameId, juce::sendNotificationSync);
    waitForDialog();
    // Same for a rename dialog: a name entered after closing must not be stored.
    closeEditor();
    answerName ("After", returnKey);
    EXPECT_EQ (fileBytes(), before);
}

TEST_F (CurvePresetDialogsOnScreen, PresetMenuForAPerson)
{
    controls.currentCurve().setPoints (somePoints);
    saveAs ("Gentle rise");
    controls.currentCurve().setPoints (otherPoints);
    saveAs ("Late bloom");

    // Sets the size the panel is shown at, inside a desktop window, so the menu pops up on screen.
    panel.setSize (958, 609);
    editorrig::DesktopWindow window (panel);
    controls.presets().showPopup();

    // The open menu is a window of its own.
    auto menuWindow = [this]() -> juce::Component*
    {
        // Takes the first showing desktop component other than the panel as the menu window.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* shown = juce::Desktop::getInstance().getComponent (i); shown != &panel && shown->isShowing())
                return shown;

        return nullptr;
    };

    juce::Image menu;
    ASSERT_TRUE (messagepump::runUntil (
        [&]
        {
            // Taken as soon as it shows: the menu may close again when the display moves the focus.
            if (auto* shown = menuWindow(); shown != nullptr && ! shown->getBounds().isEmpty())
                menu = editorrig::snapshot (*shown);

            return menu.isValid();
        },
        10000));
    editorrig::writeSnapshot (menu, "preset-menu");

    // Closes the menu and drains the queue before opening the editor, so the second snapshot shows
    // no menu.
    juce::PopupMenu::dismissAllActiveMenus();
    messagepump::drain();

    // The Notes tab as the editor shows it: the panel alone has no page behind its texts.
    editorrig::writeSnapshot (editorrig::snapshot (openEditor()), "notes-tab-with-user-presets");
}
} // namespace
} // namespace curvepresettest
} // namespace vellicor
