#include "Editor/EditorFixture.h"
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace vellicor
{
namespace
{
using editorrig::boundsIn;
using editorrig::findFirst;

const juce::Colour tabColour (0xFF14171Cu);
const juce::Colour tabBarColour (0xFF10141Au);
const juce::Colour enabledGreen (0xFF2E8B40u);
const juce::Colour disabledRed (0xFFB03030u);

juce::TextButton& enableButtonOf (juce::Component& editor)
{
    // The only text button the window itself holds (the tab buttons are tab bar buttons).
    auto* button = findFirst<juce::TextButton> (editor, [&editor] (juce::TextButton& b)
                                                { return b.getParentComponent() == &editor; });
    jassert (button != nullptr);
    return *button;
}

using EditorWindow = EditorFixture;

TEST_F (EditorWindow, OpensAtItsDefaultSizeOnTheNotesTab)
{
    auto& e = openEditor();
    auto& tabs = tabsOf (e);

    EXPECT_EQ (e.getWidth(), 960);
    EXPECT_EQ (e.getHeight(), 696);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (tabs.getCurrentTabName(), "Notes");
    EXPECT_EQ (tabs.getTabbedButtonBar().getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Phrase", "Notes", "Instrument", "Monitor" }));

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), tabColour) << "tab " << i;

    EXPECT_EQ (tabs.findColour (juce::TabbedComponent::backgroundColourId), tabBarColour);
    EXPECT_EQ (tabs.findColour (juce::TabbedComponent::outlineColourId).getAlpha(), 0);
    EXPECT_TRUE (e.isResizable());
}

TEST_F (EditorWindow, PanelsAreTheEditorsOwnAndStayAcrossTabChanges)
{
    auto& e = openEditor();
    auto& tabs = tabsOf (e);
    const auto* phrase = tabs.getTabContentComponent (0);
    ASSERT_NE (dynamic_cast<const PhrasePanel*> (phrase), nullptr);
    EXPECT_NE (dynamic_cast<const HumanizePanel*> (tabs.getTabContentComponent (1)), nullptr);
    EXPECT_NE (dynamic_cast<const InstrumentPanel*> (tabs.getTabContentComponent (2)), nullptr);
    EXPECT_NE (dynamic_cast<const MonitorPanel*> (tabs.getTabContentComponent (3)), nullptr);

    // Leaving a tab and coming back shows the same panel: the tabs never delete or replace one.
    for (const auto index : { 0, 3, 2, 1, 0 })
        tabs.setCurrentTabIndex (index);

    EXPECT_EQ (tabs.getTabContentComponent (0), phrase);
    EXPECT_EQ (tabs.getCurrentContentComponent(), phrase);

    // Taking the pages out of the tabbed component leaves every panel alive: only the editor deletes
    // them (a panel the tabs deleted would be freed twice when the window closes).
    std::vector<juce::Component::SafePointer<juce::Component>> panels;

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        panels.emplace_back (tabs.getTabContentComponent (i));

    tabs.clearTabs();

    for (size_t i = 0; i < panels.size(); ++i)
        ASSERT_NE (panels[i].getComponent(), nullptr) << "tab " << i;
}

struct LayoutCase
{
    int width, height;
};

class EditorLayout : public EditorFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (EditorLayout, HeaderSwitchAndTabsShareTheWindow)
{
    const auto [w, h] = GetParam();
    auto& e = openEditor();
    e.setSize (w, h);
    ASSERT_EQ (e.getBounds().getWidth(), w);

    const auto* header = findFirst<HeaderComponent> (e);
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 0, w, 56));
    EXPECT_TRUE (header->isOpaque());

    // 108 x 26, centred in the right 122 px of the header.
    EXPECT_EQ (enableButtonOf (e).getBounds(), juce::Rectangle<int> (w - 115, 15, 108, 26));
    EXPECT_EQ (tabsOf (e).getBounds(), juce::Rectangle<int> (0, 56, w, h - 56));

    // The page: the tab bar's 30 px at the top, then the content inside a 1 px (invisible) outline.
    auto& tabs = tabsOf (e);
    tabs.setCurrentTabIndex (0);
    EXPECT_EQ (boundsIn (e, *tabs.getCurrentContentComponent()), juce::Rectangle<int> (1, 86, w - 2, h - 56 - 31));
}

std::string layoutName (const ::testing::TestParamInfo<LayoutCase>& info)
{
    return std::to_string (info.param.width) + "x" + std::to_string (info.param.height);
}

INSTANTIATE_TEST_SUITE_P (DefaultAndLarger, EditorLayout,
                          ::testing::Values (LayoutCase { 960, 696 }, LayoutCase { 1200, 800 }), layoutName);

TEST_F (EditorWindow, PageAndTabBarShowTheirColours)
{
    auto& e = openEditor();
    tabsOf (e).setCurrentTabIndex (0);
    const auto image = editorrig::snapshot (e);

    // Right of the last tab button: the tab bar's background. In the page, beside the controls and
    // on the outline's place at the left edge: the page colour (the outline is transparent).
    EXPECT_TRUE (editorrig::colourNear (image.getPixelAt (900, 70), tabBarColour, 0));
    EXPECT_TRUE (editorrig::colourNear (image.getPixelAt (700, 150), tabColour, 0));
    EXPECT_TRUE (editorrig::colourNear (image.getPixelAt (0, 400), tabColour, 0));
    EXPECT_TRUE (editorrig::colourNear (image.getPixelAt (959, 400), tabColour, 0));
}

struct ConstrainCase
{
    juce::Rectangle<int> asked, given;
};

class EditorLimits : public EditorFixture, public ::testing::WithParamInterface<ConstrainCase>
{
};

TEST_P (EditorLimits, HostResizesAreClampedToTheLimits)
{
    auto& e = openEditor();
    e.setBoundsConstrained (GetParam().asked);
    EXPECT_EQ (e.getBounds(), GetParam().given);
}

std::string constrainName (const ::testing::TestParamInfo<ConstrainCase>& info)
{
    return std::to_string (info.param.asked.getWidth()) + "x" + std::to_string (info.param.asked.getHeight());
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorLimits,
                          ::testing::Values (ConstrainCase { { 0, 0, 500, 400 }, { 0, 0, 760, 560 } },
                                             ConstrainCase { { 0, 0, 3000, 2000 }, { 0, 0, 2200, 1600 } },
                                             ConstrainCase { { 0, 0, 500, 2000 }, { 0, 0, 760, 1600 } },
                                             ConstrainCase { { 0, 0, 760, 560 }, { 0, 0, 760, 560 } },
                                             ConstrainCase { { 0, 0, 2200, 1600 }, { 0, 0, 2200, 1600 } }),
                          constrainName);

TEST_F (EditorWindow, ReopensOnTheNotesTabWhateverWasShownBefore)
{
    for (const auto shown : { 0, 2, 3 })
    {
        tabsOf (openEditor()).setCurrentTabIndex (shown);
        closeEditor();

        EXPECT_EQ (tabsOf (openEditor()).getCurrentTabIndex(), 1) << "closed on tab " << shown;
        closeEditor();
    }
}

using EditorWindowOnScreen = EditorFixture;

TEST_F (EditorWindowOnScreen, ShowsTheTooltipOfTheControlUnderTheMouseInsideItsWindow)
{
    auto& e = openEditor();
    editorrig::DesktopWindow window (e);
    auto& button = enableButtonOf (e);

    // Resting on the enable switch for a while brings up the window's one tooltip, inside the editor.
    window.move (button, editorrig::DesktopWindow::centreOf (button));
    ASSERT_TRUE (messagepump::runUntil (
        [&]
        {
            auto* tip = findFirst<juce::TooltipWindow> (e);
            return tip != nullptr && tip->isVisible();
        },
        10000));

    EXPECT_EQ (editorrig::findAll<juce::TooltipWindow> (e).size(), 1u);
    EXPECT_TRUE (
        findFirst<juce::TooltipWindow> (e)->getTipFor (button).startsWith ("Enable/disable the vellicor in EVERY"));
}

//==============================================================================
using EnableSwitchOnScreen = EditorFixture;

TEST_F (EnableSwitchOnScreen, AClickShowsAtOnceAndEveryOtherEditorFollowsAtItsNextPoll)
{
    auto& a = openEditor();
    VellicorHostProcessor otherProcessor;
    HostedEditor b (otherProcessor.createEditorIfNeeded());
    auto& buttonA = enableButtonOf (a);
    auto& buttonB = enableButtonOf (*b);

    EXPECT_EQ (buttonA.getButtonText(), "Enabled");
    EXPECT_EQ (buttonA.findColour (juce::TextButton::buttonColourId), enabledGreen);
    EXPECT_EQ (buttonA.findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_EQ (EditorTestAccess::tickInterval (a), 250);
    EXPECT_EQ (EditorTestAccess::tickInterval (dynamic_cast<VellicorHostEditor&> (*b)), 250);

    // B's poll is held through the click (the click pumps messages for longer than a poll on a busy
    // machine), so that B still showing "Enabled" afterwards means no one told it.
    EditorTestAccess::PollHeld bPoll (dynamic_cast<VellicorHostEditor&> (*b));
    {
        editorrig::DesktopWindow window (a);
        window.click (buttonA, editorrig::DesktopWindow::centreOf (buttonA));
    }

    EXPECT_TRUE (globalDisabled.load());
    EXPECT_EQ (buttonA.getButtonText(), "Disabled");
    EXPECT_EQ (buttonA.findColour (juce::TextButton::buttonColourId), disabledRed);
    EXPECT_EQ (buttonA.findColour (juce::TextButton::textColourOffId), juce::Colours::white);

    // B is told nothing: it finds the change at its next poll.
    EXPECT_EQ (buttonB.getButtonText(), "Enabled");
    bPoll.release();
    EXPECT_TRUE (messagepump::runUntil ([&] { return buttonB.getButtonText() == "Disabled"; }, 10000));
    EXPECT_EQ (buttonB.findColour (juce::TextButton::buttonColourId), disabledRed);

    // Either window switches every instance back.
    {
        editorrig::DesktopWindow window (*b);
        window.click (buttonB, editorrig::DesktopWindow::centreOf (buttonB));
    }

    EXPECT_FALSE (globalDisabled.load());
    EXPECT_EQ (buttonB.getButtonText(), "Enabled");
    EXPECT_TRUE (messagepump::runUntil ([&] { return buttonA.getButtonText() == "Enabled"; }, 10000));
    EXPECT_EQ (buttonA.findColour (juce::TextButton::buttonColourId), enabledGreen);
}

using EnableSwitch = EditorFixture;

TEST_F (EnableSwitch, OutlivesItsEditorsAndANewEditorShowsItBeforeItsFirstPoll)
{
    openEditor();
    enableButtonOf (*editor).triggerClick();
    ASSERT_TRUE (messagepump::runUntil ([] { return globalDisabled.load(); }, 10000));
    closeEditor();

    EXPECT_TRUE (globalDisabled.load());

    // No message is dispatched between construction and the checks: the constructor shows the flag.
    auto& e = openEditor();
    EXPECT_EQ (enableButtonOf (e).getButtonText(), "Disabled");
    EXPECT_EQ (enableButtonOf (e).findColour (juce::TextButton::buttonColourId), disabledRed);
}

/** Block processing of one instance, with humanizing otherwise active (not tied to the transport). */
struct Instance
{
    Instance()
    {
        harness::setParameter (processor, "playback_only", 0.0f);
        processor.prepareToPlay (44100.0, blockSize);
    }

    /** One block of the host's MIDI in; what slot s received. */
    timedmidi::Stream process (const juce::MidiBuffer& input, int s)
    {
        harness::Block block (blockSize);
        block.midi.addEvents (input, 0, blockSize, 0);
        processor.processBlock (block.audio, block.midi);

        timedmidi::Stream out;

        for (const auto m : processor.slotMidi[(size_t)s])
            out.push_back (timedmidi::toTimed (0, m));

        return out;
    }

    static constexpr int blockSize = 256;
    VellicorHostProcessor processor;
};

timedmidi::Stream streamOf (const juce::MidiBuffer& midi)
{
    timedmidi::Stream s;

    for (const auto m : midi)
        s.push_back (timedmidi::toTimed (0, m));

    return s;
}

/** Controller 123 on every channel at the block's start: what a change of activity sends every slot. */
timedmidi::Stream allNotesOff()
{
    timedmidi::Stream s;

    for (int channel = 1; channel <= 16; ++channel)
        s.push_back (timedmidi::cc (0, 123, 0, channel));

    return s;
}

TEST_F (EnableSwitch, WhileDisabledEverySlotOfEveryInstanceGetsTheHostsMidiUnchanged)
{
    Instance first, second;
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 10);
    input.addEvent (juce::MidiMessage::controllerEvent (2, 7, 90), 20);
    input.addEvent (juce::MidiMessage::pitchWheel (3, 9000), 30);
    input.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
    const auto unchanged = streamOf (input);

    // Humanizing holds everything back by the look-ahead window.
    EXPECT_TRUE (first.process (input, 0).empty());
    EXPECT_TRUE (second.process (input, 5).empty());

    HostedEditor e (first.processor.createEditorIfNeeded());
    enableButtonOf (*e).triggerClick();
    ASSERT_TRUE (messagepump::runUntil ([] { return globalDisabled.load(); }, 10000));

    // The switch-over block silences what humanizing held, then passes the block through.
    auto expected = allNotesOff();
    expected.insert (expected.end(), unchanged.begin(), unchanged.end());
    EXPECT_EQ (first.process (input, 0), expected);
    EXPECT_EQ (second.process (input, 15), expected);

    for (const auto s : { 0, 1, 7, 15 })
    {
        EXPECT_EQ (first.process (input, s), unchanged) << "slot " << s;
        EXPECT_EQ (second.process (input, s), unchanged) << "slot " << s;
    }

    enableButtonOf (*e).triggerClick();
    ASSERT_TRUE (messagepump::runUntil ([] { return ! globalDisabled.load(); }, 10000));
    EXPECT_EQ (first.process (input, 3), allNotesOff());
    EXPECT_EQ (second.process (input, 3), allNotesOff());
}
} // namespace
} // namespace vellicor
