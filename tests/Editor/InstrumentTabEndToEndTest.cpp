#include "Editor/EditorFixture.h"
#include "Editor/InstrumentPanelTestAccess.h"
#include "MessagePump.h"
#include "Rack/OutOfProcessScanner.h"
#include "ScanFixtures.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellicor
{
namespace
{
using Role = InstrumentRack::PluginRole;

/** Measures the longest time the message thread went without running a 20 ms timer. */
class MessageLoopWatch : private juce::Timer
{
public:
    MessageLoopWatch()
    {
        last = juce::Time::getMillisecondCounterHiRes();
        startTimer (20);
    }

    ~MessageLoopWatch() override { stopTimer(); }

    double longestGapMs() const { return longest; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longest = std::max (longest, now - last);
        last = now;
    }

    double last = 0.0, longest = 0.0;
};

/** Scanner processes this process started that still exist, zombies included. Other children come and go:
    JUCE asks gsettings about the desktop when a window opens. */
juce::StringArray scannerChildren()
{
    juce::StringArray scanners;

    for (const auto& child : scanfixtures::childrenOfThisProcess())
    {
        const auto pid = child.upToFirstOccurrenceOf (" ", false, false);

        // The kernel keeps the first 15 characters of a program's name.
        if (juce::File ("/proc/" + pid + "/stat").loadFileAsString().contains ("(VellicorHostSca"))
            scanners.add (child);
    }

    return scanners;
}

juce::AlertWindow* modalAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;

    return nullptr;
}

/** The processor's editor on screen at the Instrument tab, its rack scanning with the built scanner program
    (the plug-in finds it beside its own library; the test program is not the plug-in), and a folder
    holding the test plug-ins to scan. */
class InstrumentTabEndToEndOnScreen : public EditorFixture
{
protected:
    InstrumentTabEndToEndOnScreen()
    {
        processor.rack.knownPlugins().setCustomScanner (
            std::make_unique<OutOfProcessScanner> (scanfixtures::scannerProgram()));
        processor.rack.settings().setValue ("lastPluginScanPath_VST3", folder.getFullPathName());
    }

    ~InstrumentTabEndToEndOnScreen() override
    {
        while (auto* alert = modalAlert())
            alert->exitModalState (0);

        messagepump::drain();
    }

    InstrumentPanel& openTab()
    {
        auto& e = openEditor();
        tabsOf (e).setCurrentTabIndex (2);
        window = std::make_unique<editorrig::DesktopWindow> (e);
        auto* tab = editorrig::findFirst<InstrumentPanel> (e);
        jassert (tab != nullptr);
        access = std::make_unique<InstrumentPanelTestAccess> (*tab);
        return *tab;
    }

    /** "Manage plugins...", then the scan the plug-in list's Options menu starts, into the folder it offers. */
    void startScan()
    {
        window->click (access->manageButton(), editorrig::DesktopWindow::centreOf (access->manageButton()));
        ASSERT_TRUE (access->pluginList().isShowing());
        access->pluginList().scanFor (*processor.rack.formatManager().getFormat (0));

        auto* pathChooser = modalAlert();
        ASSERT_NE (pathChooser, nullptr);
        auto* scanButton = editorrig::findButton (*pathChooser, "Scan");
        ASSERT_NE (scanButton, nullptr);
        scanButton->triggerClick();
        messagepump::drain();
        EXPECT_TRUE (access->pluginList().isScanning());
    }

    void closeEditorAndWindow()
    {
        window.reset();
        access.reset();
        closeEditor();
    }

    juce::File folder = scanfixtures::freshFolder ("instrument-tab-scan");
    std::unique_ptr<editorrig::DesktopWindow> window;
    std::unique_ptr<InstrumentPanelTestAccess> access;
};

TEST_F (InstrumentTabEndToEndOnScreen, ScanPickLoadPlayEditAndRestoreThroughTheTab)
{
    using scanfixtures::copyBundle;
    copyBundle (testplugins::recorderBundle(), folder, "VhRecorder");
    copyBundle (testplugins::testPluginBundle ("VhTestSynth"), folder, "VhTestSynth");
    copyBundle (testplugins::faultyBundle(), folder, "VhFaultyCrash");
    // A hanging plug-in's scan waits out the whole time-out (OutOfProcessScanSlow); this one takes 5 s.
    copyBundle (testplugins::faultyBundle(), folder, "VhFaultySlow");

    auto& tab = openTab();
    MessageLoopWatch watch;
    startScan();

    ASSERT_TRUE (messagepump::runUntil ([&] { return ! access->pluginList().isScanning(); },
                                        OutOfProcessScanner::scanTimeoutMs + 60000));
    // A scan on the message thread would stall it for the slow copy's 5 s; 2 s leaves room for a
    // sanitizer build on a busy machine.
    EXPECT_LT (watch.longestGapMs(), 2000.0);

    // The plug-in that took its scanner down is named in the scan's report, and only the others are known.
    auto* report = modalAlert();
    ASSERT_NE (report, nullptr);
    const auto reportText = report->getDescription(); // its title and message, for screen readers
    EXPECT_TRUE (reportText.contains ("VhFaultyCrash")) << reportText;
    EXPECT_FALSE (reportText.contains ("VhFaultySlow")) << reportText;
    report->exitModalState (0);
    messagepump::drain();

    juce::StringArray known;

    for (const auto& d : processor.rack.knownPlugins().getTypes())
        known.add (d.name);

    known.sort (true);
    EXPECT_EQ (known.joinIntoString (", "), juce::String ("VhFaulty, VhRecorder, VhTestPlugin"));
    EXPECT_EQ (scannerChildren().joinIntoString (", "), "");

    // Back to the strips, then slot 3's instrument button opens the picker with the test instruments.
    window->click (access->cancelButton(), editorrig::DesktopWindow::centreOf (access->cancelButton()));
    auto& strip = access->strip (2);
    access->viewport().setViewPosition (0, 0);
    window->click (strip.instrumentButton, editorrig::DesktopWindow::centreOf (strip.instrumentButton));
    ASSERT_EQ (access->mode(), InstrumentPanelTestAccess::Mode::picker);
    EXPECT_EQ (InstrumentPanelTestAccess::rowNames (access->picker()).joinIntoString (", "),
               juce::String ("VhFaulty, VhRecorder, VhTestPlugin"));

    window->type ("record");
    ASSERT_EQ (InstrumentPanelTestAccess::rowNames (access->picker()).joinIntoString (", "),
               juce::String ("VhRecorder"));
    window->click (access->loadButton(), editorrig::DesktopWindow::centreOf (access->loadButton()));
    ASSERT_TRUE (messagepump::runUntil ([&] { return processor.rack.slots()[2].instrument != nullptr; }, 30000));
    messagepump::drain();
    EXPECT_EQ (processor.rack.slots()[2].instrument->getName(), "VhRecorder");
    EXPECT_EQ (access->mode(), InstrumentPanelTestAccess::Mode::normal);
    EXPECT_EQ (strip.instrumentButton.getButtonText(), "VhRecorder");

    // Stopped with "playback_only" on, the host's MIDI reaches every slot as it came: only slot 3 sounds,
    // 0.25 * velocity / 127 on the left while the note holds.
    TestPlayHead transport;
    transport.playing = false;
    processor.setPlayHead (&transport);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    float left = 0.0f;

    for (int block = 0; block < 8 && left == 0.0f; ++block)
    {
        audio.clear();
        processor.processBlock (audio, midi);
        midi.clear();
        left = audio.getSample (0, 255);
    }

    EXPECT_NEAR (left, 0.25f * 100.0f / 127.0f, 1.0e-4f);

    window->click (strip.instrumentEditButton, editorrig::DesktopWindow::centreOf (strip.instrumentEditButton));
    ASSERT_EQ (access->windows().size(), 1u);
    EXPECT_EQ (access->windows()[0]->getName(), "VhRecorder");
    EXPECT_TRUE (access->windows()[0]->isVisible());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    closeEditorAndWindow();
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    VellicorHostProcessor restored;
    restored.setStateInformation (state.getData(), (int)state.getSize());
    ASSERT_TRUE (messagepump::runUntil ([&] { return restored.rack.slots()[2].instrument != nullptr; }, 30000));
    EXPECT_EQ (restored.rack.slots()[2].instrument->getName(), "VhRecorder");
    (void)tab;
}

TEST_F (InstrumentTabEndToEndOnScreen, ClosingTheEditorAbandonsAScanOfAHangingPlugin)
{
    scanfixtures::copyBundle (testplugins::faultyBundle(), folder, "VhFaultyHang");
    openTab();
    startScan();
    ASSERT_TRUE (messagepump::runUntil ([] { return ! scannerChildren().isEmpty(); }, 30000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    closeEditorAndWindow();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_EQ (scannerChildren().joinIntoString (", "), "");
}
} // namespace
} // namespace vellicor
