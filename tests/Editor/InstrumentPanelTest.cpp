/*
 * Tests the Instrument tab over a processor whose rack creates plugins through a fake format. The
 * format and every instance share one FakeRecord, which the tests read (created, alive,
 * destroyedWithEditor) and can use to hold back creation (deferCreation, completeDeferred). The
 * fixture gives the tab the editor's default size. Plugins are placed either directly into the
 * rack or through the picker, where choose() drains messages so that the load finishes. The groups
 * cover the three modes and their layouts, load results and status texts, strip contents and
 * layout, volume writes, snapshots, and the lifetime of plugin editor windows against rack
 * changes.
 */
#include "Editor/EditorFixture.h"
#include "Editor/FakePluginFormat.h"
#include "Editor/InstrumentPanelTestAccess.h"
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>

namespace vellicor
{
namespace
{
using Role = InstrumentRack::PluginRole;
using Mode = InstrumentPanelTestAccess::Mode;
using editorfakes::FakeFormat;
using editorfakes::FakeInstance;
using editorfakes::FakeRecord;

/** A processor whose rack loads from the fake format, and its Instrument tab at the editor's default size. */
class InstrumentTabBase : public EditorFixture
{
protected:
    // The fake format is registered before anything can load, and the format manager takes
    // ownership of it. The size is one pixel shorter than the Notes tab's, and the layouts below
    // follow from it.
    InstrumentTabBase()
    {
        processor.rack.formatManager().addFormat (new FakeFormat (record));
        panel->setSize (958, 608);
    }

    // The rack belongs to the processor, not to the panel, so it survives panel.reset().
    InstrumentRack& rack() { return processor.rack; }

    const RackSlot& slot (int index) { return rack().slots()[(size_t)index]; }

    // Skips the picker and the load path. The raw pointer is taken before ownership moves into the
    // rack, and it is valid only while the rack still holds that instance.
    FakeInstance* install (int slotIndex, Role role, const juce::String& name)
    {
        auto instance = std::make_unique<FakeInstance> (name, record);
        auto* raw = instance.get();
        rack().setPlugin (slotIndex, role, std::move (instance));
        return raw;
    }

    /** The user picks a description in the picker of slotIndex and role; the load's messages run. */
    void choose (int slotIndex, Role role, const juce::String& name)
    {
        // Opens the picker for the slot and role, picks the fake description of that name, and
        // then drains the message queue so the load can finish.
        panel->showPicker (slotIndex, role);
        access.choose (FakeFormat::describe (name));
        messagepump::drain();
    }

    // Declared before panel, so it exists when the constructor body hands it to the fake format.
    std::shared_ptr<FakeRecord> record = std::make_shared<FakeRecord>();
    // Kept in a unique_ptr so that tests can destroy the tab while a load is pending or a window
    // is open.
    std::unique_ptr<InstrumentPanel> panel = std::make_unique<InstrumentPanel> (processor);
    InstrumentPanelTestAccess access { *panel };
};

class InstrumentTab : public InstrumentTabBase
{
};

// A component keeps its opacity in 8 bits.
constexpr float alphaStep = 1.0f / 255.0f;

// Shorthand used to compare label texts.
juce::String text (const juce::Label& l)
{
    return l.getText();
}

//==============================================================================
// Modes

TEST_F (InstrumentTab, EachModeShowsItsControlsLaidOutInTheContentArea)
{
    using R = juce::Rectangle<int>;

    // The action that enters a mode, the components that must then be visible with their bounds,
    // and the components that must be hidden.
    struct Case
    {
        const char* name;
        std::function<void()> enter;
        std::map<juce::Component*, R> shown;
        std::vector<juce::Component*> hidden;
    };

    // In normal mode the bottom row sits at y 562, ending at 596 = 12 + 584. The viewport takes
    // the 542 px above it, leaving an 8 px gap. The master slider spans from the label's end at 82
    // to 668, which is the toggle's x of 680 minus 12.
    auto& a = access;
    // The content is the tab inset by 12: (12, 12, 934, 584).
    const std::vector<Case> cases {
        { "normal",
          [] {},
          { { &a.masterLabel(), R (12, 562, 70, 34) },
            { &a.manageButton(), R (796, 565, 150, 28) },
            { &a.multicoreToggle(), R (680, 562, 104, 34) },
            { &a.masterSlider(), R (82, 562, 586, 34) },
            { &a.viewport(), R (12, 12, 934, 542) } },
          { &a.title(), &a.picker(), &a.pluginList(), &a.loadButton(), &a.cancelButton(), &a.status() } },
        { "picker",
          [this] { panel->showPicker (2, Role::insert); },
          { { &a.title(), R (12, 12, 934, 26) },
            { &a.picker(), R (12, 44, 934, 512) },
            { &a.loadButton(), R (12, 564, 150, 32) },
            { &a.cancelButton(), R (170, 564, 100, 32) },
            { &a.status(), R (282, 564, 664, 32) } },
          { &a.viewport(), &a.masterLabel(), &a.masterSlider(), &a.multicoreToggle(), &a.manageButton(),
            &a.pluginList() } },
        // The gap after the hidden "Load selected" stays.
        { "managePlugins",
          [this] { access.manageButton().onClick(); },
          { { &a.title(), R (12, 12, 934, 26) },
            { &a.pluginList(), R (12, 44, 934, 512) },
            { &a.cancelButton(), R (20, 564, 100, 32) },
            { &a.status(), R (132, 564, 814, 32) } },
          { &a.viewport(), &a.masterLabel(), &a.masterSlider(), &a.multicoreToggle(), &a.manageButton(), &a.picker(),
            &a.loadButton() } },
    };

    // Each case ends by pressing Cancel and must be back in normal mode, so the next case starts
    // from normal.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.enter();

        for (const auto& [component, bounds] : c.shown)
        {
            EXPECT_TRUE (component->isVisible()) << component->getName();
            EXPECT_EQ (component->getBounds(), bounds) << component->getName();
        }

        for (auto* component : c.hidden)
            EXPECT_FALSE (component->isVisible()) << component->getName();

        // Cancel's onClick is called directly and returns to normal from either of the other
        // modes.
        access.cancelButton().onClick();
        EXPECT_EQ (access.mode(), Mode::normal);
    }
}

// 16 strips at a 58 px pitch (52 px tall plus 6 px gap) make 928 px, more than the viewport's 542,
// so the scroll bar is visible from the first layout. Strip widths leave room for it.
TEST_F (InstrumentTab, StripsSitOnTheirPitchBesideTheScrollBarFromTheFirstLayout)
{
    auto& viewport = access.viewport();
    ASSERT_TRUE (viewport.getVerticalScrollBar().isVisible());

    const auto visibleWidth = 934 - viewport.getScrollBarThickness();
    EXPECT_EQ (access.container().getHeight(), 58 * 16);
    EXPECT_EQ (access.container().getWidth(), visibleWidth);

    for (int i = 0; i < numSlots; ++i)
        EXPECT_EQ (access.strip (i).getBounds(), juce::Rectangle<int> (0, 58 * i, visibleWidth, 52)) << i;

    // No volume box under the scroll bar.
    const auto volume = editorrig::boundsIn (viewport, access.strip (0).volumeSlider);
    // The volume slider of each strip must end before the scroll bar begins.
    EXPECT_LE (volume.getRight(), viewport.getVerticalScrollBar().getX());
}

// The title counts slots from one, so index 2 is "slot 3". Loading with nothing selected only sets
// a message and stays in the picker. Manage mode hides Load, and reopening the picker shows it
// again with an empty status.
TEST_F (InstrumentTab, ThePickerTitleNamesTheRoleAndTheSlotAndStartsWithAnEmptyStatus)
{
    panel->showPicker (2, Role::insert);
    EXPECT_EQ (text (access.title()), "Choose an insert FX for slot 3");

    access.loadSelected();
    EXPECT_EQ (text (access.status()), "Select a plugin in the list first, then click Load.");
    EXPECT_EQ (access.mode(), Mode::picker);

    access.cancelButton().onClick();
    access.manageButton().onClick();
    EXPECT_EQ (text (access.title()),
               juce::String::fromUTF8 ("Plugin list \xe2\x80\x94 scan via Options, Cancel to go back"));
    EXPECT_FALSE (access.loadButton().isVisible());

    access.cancelButton().onClick();
    panel->showPicker (15, Role::instrument);
    EXPECT_EQ (text (access.title()), "Choose an instrument for slot 16");
    EXPECT_TRUE (access.loadButton().isVisible());
    EXPECT_EQ (text (access.status()), "");
}

//==============================================================================
// Loading

TEST_F (InstrumentTab, OnlyTheExactOwnNameIsRefused)
{
    struct Case
    {
        const char* name;
        bool refused;
    };

    for (const auto& c : { Case { "VellicorHost", true }, Case { "vellicorhost", false },
                           Case { "VellicorHost x64", false }, Case { " VellicorHost", false } })
    {
        SCOPED_TRACE (c.name);
        const auto createdBefore = record->created;
        choose (4, Role::instrument, c.name);

        if (c.refused)
        {
            EXPECT_EQ (text (access.status()), "VellicorHost cannot host itself.");
            EXPECT_EQ (access.mode(), Mode::picker);
            EXPECT_EQ (record->created, createdBefore);
            EXPECT_EQ (slot (4).instrument, nullptr);
        }
        else
        {
            EXPECT_EQ (text (access.status()), "");
            EXPECT_EQ (access.mode(), Mode::normal);
            ASSERT_NE (slot (4).instrument, nullptr);
            EXPECT_EQ (slot (4).instrument->getName(), c.name);
        }

        // Returns to normal mode after either outcome, ready for the next case.
        access.cancelButton().onClick();
    }
}

// The cases share slot 6 and build on each other: Synth loads, then FxDelay as its insert, and the
// two failures leave both in place. As the table shows, text after "Fail:" becomes the status, and
// an empty text gives a generic message. A failed load stays in the picker.
TEST_F (InstrumentTab, ALoadsCompletionReachesTheStatusLineAndTheMode)
{
    struct Case
    {
        const char* name;
        Role role;
        juce::String status;
        Mode mode;
        juce::String instrumentText, insertText;
    };

    const Case cases[] {
        { "Synth", Role::instrument, "", Mode::normal, "Synth", "Load insert FX..." },
        // The rack is not prepared, so the insert has no buffer to run in yet.
        { "FxDelay", Role::insert, "", Mode::normal, "Synth", "FxDelay (bypassed)" },
        { "Fail:Broken plug-in", Role::instrument, "Broken plug-in", Mode::picker, "Synth", "FxDelay (bypassed)" },
        { "Fail:", Role::insert, "Could not create the plugin instance", Mode::picker, "Synth", "FxDelay (bypassed)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        choose (6, c.role, c.name);
        EXPECT_EQ (text (access.status()), c.status);
        EXPECT_EQ (access.mode(), c.mode);
        // The picker is visible exactly while the tab stays in picker mode.
        EXPECT_EQ (access.picker().isVisible(), c.mode == Mode::picker);
        EXPECT_EQ (access.strip (6).instrumentButton.getButtonText(), c.instrumentText);
        EXPECT_EQ (access.strip (6).insertButton.getButtonText(), c.insertText);
        access.cancelButton().onClick();
    }
}

// With creation held back, the status reads "Loading Synth...". The tab is then destroyed before
// the load finishes. completeDeferred reports one pending creation, and once messages are drained
// the plugin still lands in slot 9, so finishing a load does not depend on the tab.
TEST_F (InstrumentTab, ALoadThatEndsAfterTheTabIsGoneStillInstallsItsPlugin)
{
    record->deferCreation = true;
    panel->showPicker (9, Role::instrument);
    access.choose (FakeFormat::describe ("Synth"));
    EXPECT_EQ (text (access.status()), "Loading Synth...");
    messagepump::drain();

    panel.reset();
    EXPECT_EQ (record->completeDeferred(), 1);
    messagepump::drain();

    ASSERT_NE (slot (9).instrument, nullptr);
    EXPECT_EQ (slot (9).instrument->getName(), "Synth");
}

//==============================================================================
// Strips

TEST_F (InstrumentTab, StripsShowTheirSlotWhenRefreshed)
{
    // What to place in slot 11, whether to prepare the rack first, and the button texts and strip
    // alpha the strip must then show: 0.7 without an instrument and 1.0 with one.
    struct Case
    {
        const char* name;
        const char* instrument; // nullptr: none
        const char* insert;
        bool prepared;
        juce::String instrumentText, insertText;
        float alpha;
    };

    const Case cases[] {
        { "empty", nullptr, nullptr, false, "Load instrument...", "Load insert FX...", 0.7f },
        { "only an insert", nullptr, "FxChorus", true, "Load instrument...", "FxChorus", 0.7f },
        { "only an instrument", "Piano", nullptr, false, "Piano", "Load insert FX...", 1.0f },
        { "insert before the rack is prepared", "Piano", "FxChorus", false, "Piano", "FxChorus (bypassed)", 1.0f },
        { "stereo insert on a prepared rack", "Piano", "FxChorus", true, "Piano", "FxChorus", 1.0f },
        { "insert without inputs", "Piano", "Organ", true, "Piano", "Organ (bypassed)", 1.0f },
        { "insert without buses", "Piano", "NoBusesFx", true, "Piano", "NoBusesFx (bypassed)", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor and tab for each case, so slot 11 starts empty. The format still
        // shares the fixture's record.
        VellicorHostProcessor fresh;
        fresh.rack.formatManager().addFormat (new FakeFormat (record));
        InstrumentPanel tab (fresh);
        InstrumentPanelTestAccess tabAccess (tab);

        // Preparing happens before the plugins are set, so in prepared cases the insert arrives on
        // a prepared rack.
        if (c.prepared)
            fresh.rack.prepare (48000.0, 256, false);

        if (c.instrument != nullptr)
            fresh.rack.setPlugin (11, Role::instrument, std::make_unique<FakeInstance> (c.instrument, record));

        if (c.insert != nullptr)
            fresh.rack.setPlugin (11, Role::insert, std::make_unique<FakeInstance> (c.insert, record));

        // The strip is read without pumping any messages, so it already reflects the setPlugin
        // calls made just above.
        auto& strip = tabAccess.strip (11);
        EXPECT_EQ (strip.instrumentButton.getButtonText(), c.instrumentText);
        EXPECT_EQ (strip.insertButton.getButtonText(), c.insertText);
        EXPECT_EQ (strip.instrumentUnloadButton.isEnabled(), c.instrument != nullptr);
        EXPECT_EQ (strip.instrumentEditButton.isEnabled(), c.instrument != nullptr);
        EXPECT_EQ (strip.insertUnloadButton.isEnabled(), c.insert != nullptr);
        EXPECT_EQ (strip.insertEditButton.isEnabled(), c.insert != nullptr);
        EXPECT_TRUE (strip.instrumentButton.isEnabled());
        EXPECT_TRUE (strip.insertButton.isEnabled());
        EXPECT_NEAR (strip.getAlpha(), c.alpha, alphaStep);
        // The neighbouring slot must be unaffected.
        EXPECT_EQ (tabAccess.strip (10).instrumentButton.getButtonText(), "Load instrument...");
    }
}

// Two tabs share one rack. Preparing sends no change message, so only the timer can update the
// strips. Within 1200 ms the tab in normal mode has refreshed while the one in the picker has not,
// and leaving the picker refreshes at once, with no pumping.
TEST_F (InstrumentTab, TheTimerRefreshesTheStripsOnlyInTheNormalMode)
{
    // Two tabs on one rack: this one shows the picker, the other its strips.
    InstrumentPanel other (processor);
    InstrumentPanelTestAccess otherAccess (other);
    install (0, Role::instrument, "Piano");
    install (0, Role::insert, "FxChorus");
    auto& inPicker = access.strip (0).insertButton;
    auto& inNormal = otherAccess.strip (0).insertButton;
    ASSERT_EQ (inPicker.getButtonText(), "FxChorus (bypassed)");
    ASSERT_EQ (inNormal.getButtonText(), "FxChorus (bypassed)");

    // Preparing gives the insert its buffer but sends no change message: only a refresh shows it.
    panel->showPicker (0, Role::insert);
    rack().prepare (48000.0, 256, false);
    EXPECT_EQ (inNormal.getButtonText(), "FxChorus (bypassed)");
    messagepump::runFor (1200);
    EXPECT_EQ (inNormal.getButtonText(), "FxChorus");
    EXPECT_EQ (inPicker.getButtonText(), "FxChorus (bypassed)");

    access.cancelButton().onClick();
    EXPECT_EQ (inPicker.getButtonText(), "FxChorus");
}

TEST_F (InstrumentTab, UnloadButtonsRemoveTheirPluginOnly)
{
    install (3, Role::instrument, "Piano");
    install (3, Role::insert, "FxChorus");
    auto& strip = access.strip (3);

    // Unloading the insert leaves the instrument in place and disables the insert's edit button.
    strip.insertUnloadButton.onClick();
    EXPECT_EQ (slot (3).insert, nullptr);
    ASSERT_NE (slot (3).instrument, nullptr);
    EXPECT_EQ (strip.insertButton.getButtonText(), "Load insert FX...");
    EXPECT_FALSE (strip.insertEditButton.isEnabled());

    strip.instrumentUnloadButton.onClick();
    EXPECT_EQ (slot (3).instrument, nullptr);
    EXPECT_NEAR (strip.getAlpha(), 0.7f, alphaStep);
    // An alive count of 0 means both fake instances have been destroyed, not merely detached from
    // the slot.
    EXPECT_EQ (record->alive, 0);
}

TEST_F (InstrumentTab, StripSectionsKeepTheirMinimumWidths)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width;
        R number, instrument, instrumentUnload, instrumentEdit, insert, insertUnload, insertEdit, volume;
    };

    // 900: sections 28, 4, 289, 8, 285, 8, 278; 400: the two sections at their minimums 180 and 160.
    const Case cases[] {
        { 900, R (0, 4, 28, 44), R (34, 6, 217, 40), R (255, 6, 20, 40), R (279, 6, 40, 40), R (331, 6, 213, 40),
          R (548, 6, 20, 40), R (572, 6, 40, 40), R (624, 6, 274, 40) },
        { 400, R (0, 4, 28, 44), R (34, 6, 108, 40), R (146, 6, 20, 40), R (170, 6, 40, 40), R (222, 6, 88, 40),
          R (314, 6, 20, 40), R (338, 6, 40, 40), R (390, 6, 8, 40) },
    };

    // The strip is resized directly, so its own layout is tested apart from the viewport.
    auto& strip = access.strip (0);

    // Each section's buttons sit inset by 2 px. At 900 the instrument section covers 32 to 321,
    // giving 34 + 217 + 4 + 20 + 4 + 40 = 319. At 400 the volume keeps the 12 px left after the
    // minimums, which leaves 8 px after the insets.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        strip.setSize (c.width, 52);
        EXPECT_EQ (strip.numberLabel.getBounds(), c.number);
        EXPECT_EQ (strip.instrumentButton.getBounds(), c.instrument);
        EXPECT_EQ (strip.instrumentUnloadButton.getBounds(), c.instrumentUnload);
        EXPECT_EQ (strip.instrumentEditButton.getBounds(), c.instrumentEdit);
        EXPECT_EQ (strip.insertButton.getBounds(), c.insert);
        EXPECT_EQ (strip.insertUnloadButton.getBounds(), c.insertUnload);
        EXPECT_EQ (strip.insertEditButton.getBounds(), c.insertEdit);
        EXPECT_EQ (strip.volumeSlider.getBounds(), c.volume);
    }
}

// Slot ids count from zero while the label counts from one, so slot5_vol is strip 5, labelled "6".
// A drag must write that parameter alone as one gesture, and a host write to slot7_vol must reach
// strip 7 without being written back.
TEST_F (InstrumentTab, AStripsVolumeWritesOnlyItsOwnSlot)
{
    editorrig::GestureCounter gestures (processor);
    auto& slider = access.strip (5).volumeSlider;
    EXPECT_EQ (access.strip (5).numberLabel.getText(), "6");
    EXPECT_TRUE (slider.getTextFromValue (-6.0).endsWith (" dB"));

    slider.setSize (300, 40);
    editorrig::directMouse::down (slider, { 20.0f, 20.0f });
    editorrig::directMouse::drag (slider, { 20.0f, 20.0f }, { 60.0f, 20.0f });
    editorrig::directMouse::up (slider, { 20.0f, 20.0f }, { 60.0f, 20.0f });
    EXPECT_EQ (gestures.sequence ("slot5_vol"), "begin value end");
    EXPECT_EQ (gestures.touchedParameters(), juce::StringArray ("slot5_vol"));
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("slot5_vol")->load(), (float)slider.getValue(), 0.01f);

    // And shows what the host sets, without writing it back.
    gestures.clear();
    harness::setParameter (processor, "slot7_vol", -3.0f);
    messagepump::drain();
    EXPECT_NEAR (access.strip (7).volumeSlider.getValue(), -3.0, 0.01);
    EXPECT_EQ (gestures.sequence ("slot7_vol"), "value");
}

//==============================================================================
// Pictures

TEST_F (InstrumentTab, SnapshotsOfTheTabThePickerAndThePluginList)
{
    // The rack is prepared first so that the inserts in the picture are not shown as bypassed. Tab
    // index 2 is the Instrument tab, which findFirst then locates.
    rack().prepare (48000.0, 256, false);
    install (0, Role::instrument, "Grand Piano");
    install (0, Role::insert, "FxHall Reverb");
    install (1, Role::instrument, "String Ensemble");
    install (1, Role::insert, "NoBuses Widener");
    harness::setParameter (processor, "slot1_vol", -6.0f);

    auto& e = openEditor();
    tabsOf (e).setCurrentTabIndex (2);
    auto& tab = *editorrig::findFirst<InstrumentPanel> (e);
    InstrumentPanelTestAccess tabAccess (tab);
    messagepump::drain();
    auto image = editorrig::snapshot (e);
    editorrig::writeSnapshot (image, "instrument-tab");

    // A strip without an instrument is drawn at 70 % over the tab's background.
    const auto emptyStrip = editorrig::boundsIn (e, tabAccess.strip (2).instrumentButton);
    const auto filledStrip = editorrig::boundsIn (e, tabAccess.strip (0).instrumentButton);
    // Each fill is sampled 4 px inside the button's left edge, at its vertical centre, away from
    // the button text.
    const auto emptyFill = image.getPixelAt (emptyStrip.getX() + 4, emptyStrip.getCentreY());
    const auto filledFill = image.getPixelAt (filledStrip.getX() + 4, filledStrip.getCentreY());
    EXPECT_GT (filledFill.getBrightness(), emptyFill.getBrightness());

    // Known types are added so that the picker and the plugin list have rows to draw.
    for (const auto& d : { FakeFormat::describe ("Grand Piano"), FakeFormat::describe ("FxHall Reverb"),
                           FakeFormat::describe ("String Ensemble") })
        rack().knownPlugins().addType (d);

    tab.showPicker (2, Role::instrument);
    editorrig::writeSnapshot (editorrig::snapshot (e), "instrument-picker");
    tabAccess.cancelButton().onClick();
    tabAccess.manageButton().onClick();
    editorrig::writeSnapshot (editorrig::snapshot (e), "instrument-plugin-list");
}

//==============================================================================
// Plug-in windows

class InstrumentWindowsOnScreen : public InstrumentTabBase
{
};

// Covers editor windows: one window per instance, the generic editor only for an instance without
// its own, closing from the title bar, and that a rack change or destroying the tab closes windows
// before any instance goes.
TEST_F (InstrumentWindowsOnScreen, OneWindowPerInstanceClosedBeforeAnyInstanceGoes)
{
    auto* generic = install (0, Role::instrument, "Piano");
    auto* own = install (0, Role::insert, "FxEditor");
    install (4, Role::instrument, "Organ");
    const auto& windows = access.windows();

    // Asking twice for the same instance keeps a single window. The insert's edit button opens a
    // second one, and an empty slot adds none.
    access.openEditorWindow (0, Role::instrument);
    access.openEditorWindow (0, Role::instrument);
    ASSERT_EQ (windows.size(), 1u);
    access.strip (0).insertEditButton.onClick();
    access.openEditorWindow (2, Role::instrument); // an empty slot opens nothing
    ASSERT_EQ (windows.size(), 2u);

    struct Case
    {
        InstrumentPanel::PluginWindow& window;
        juce::AudioPluginInstance* instance;
        const char* title;
        bool genericEditor;
    };

    for (const auto& c : { Case { *windows[0], generic, "Piano", true }, Case { *windows[1], own, "FxEditor", false } })
    {
        SCOPED_TRACE (c.title);
        EXPECT_EQ (&c.window.getInstance(), c.instance);
        EXPECT_EQ (c.window.getName(), c.title);
        EXPECT_TRUE (c.window.isOnDesktop());
        EXPECT_TRUE (c.window.isVisible());
        // Piano gets the generic editor and a resizable window, while FxEditor's own editor gets a
        // fixed-size window.
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (c.window.getContentComponent()) != nullptr,
                   c.genericEditor);
        EXPECT_EQ (c.window.isResizable(), c.genericEditor);
        EXPECT_GE (c.window.getWidth(), 300);
        EXPECT_GE (c.window.getHeight(), 200);
    }

    editorrig::writeSnapshot (editorrig::snapshot (*windows[0]->getContentComponent()), "plugin-window-generic");

    // The window's own close button removes that window only, while its callback runs.
    auto* second = windows[1].get();
    // Closing the first window from its title bar removes only that window, leaving the second at
    // index 0.
    windows[0]->userTriedToCloseWindow();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0].get(), second);

    // A change in any slot closes every window before a replaced instance is deleted.
    access.openEditorWindow (0, Role::instrument);
    access.openEditorWindow (4, Role::instrument);
    ASSERT_EQ (windows.size(), 3u);
    // Installing into slot 9, which has no open windows, still closes all three.
    install (9, Role::insert, "FxOther");
    EXPECT_EQ (windows.size(), 0u);

    access.openEditorWindow (0, Role::insert);
    access.openEditorWindow (0, Role::instrument);
    install (0, Role::insert, "FxEditor Two");
    rack().unloadPlugin (0, Role::instrument);
    EXPECT_EQ (windows.size(), 0u);
    // Replacing the insert and unloading the instrument, each with a window open, leaves
    // destroyedWithEditor at 0.
    EXPECT_EQ (record->destroyedWithEditor, 0);

    access.openEditorWindow (0, Role::insert);
    // Destroying the tab with a window open leaves the plugin in the rack, and unloading it
    // afterwards still leaves destroyedWithEditor at 0.
    panel.reset();
    EXPECT_NE (slot (0).insert, nullptr);
    rack().unloadPlugin (0, Role::insert);
    EXPECT_EQ (record->destroyedWithEditor, 0);
}
} // namespace
} // namespace vellicor
