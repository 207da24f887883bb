#include "MessagePump.h"
#include "RawModule.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
using namespace Steinberg;

/** The host's audio thread: renders blocks with a few notes until stopped. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToRender)
        : instance (instanceToRender)
        , thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> clean { true };

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            midi.clear();
            const auto n = blocks.load();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, (juce::uint8)90), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + n % 24), blockSize / 2);
            instance.processBlock (audio, midi);

            if (! testhost::allFinite (audio))
                clean = false;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    static constexpr int blockSize = 512;
    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** A host's plug-in window: a desktop window around the editor that the instance made. */
class PluginWindow : public juce::DocumentWindow
{
public:
    explicit PluginWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("VellicorHost", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (60, 60);
        setVisible (true);
    }

    ~PluginWindow() override { clearContentComponent(); }
};

bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

TEST (HostedEditorOnScreen, OpensInAWindowAtItsSizeResizesWithinItsLimitsAndReopensWhileAudioRuns)
{
    ASSERT_TRUE (haveDisplay()) << "run through tests/with-display.sh";
    auto instance = testhost::createInstance (testhost::vellicorBundle(), 44100.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    AudioThread audio (*instance);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("opening " + std::to_string (round + 1));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        {
            PluginWindow window (*editor);
            ASSERT_TRUE (messagepump::runUntil ([&] { return editor->isShowing(); }, 20000));

            // Every window opens at the default size, whatever the previous one was resized to.
            EXPECT_EQ (editor->getWidth(), 960);
            EXPECT_EQ (editor->getHeight(), 696);

            if (round % 5 == 0)
            {
                // A user resizes once the window is up: the plug-in has told the host its size by then.
                messagepump::runFor (200);

                // The host asks the plug-in's view what it can be; the view's limits decide.
                struct Resize
                {
                    int w, h, expectedW, expectedH;
                };

                for (const auto& r : { Resize { 500, 400, 760, 560 }, Resize { 3000, 2000, 2200, 1600 },
                                       Resize { 1200, 800, 1200, 800 }, Resize { 700, 1700, 760, 1600 } })
                {
                    editor->setSize (r.w, r.h);
                    const auto given = messagepump::runUntil (
                        [&] { return editor->getWidth() == r.expectedW && editor->getHeight() == r.expectedH; }, 10000);
                    EXPECT_TRUE (given) << "asked " << r.w << " x " << r.h << ", got " << editor->getWidth() << " x "
                                        << editor->getHeight();
                }
            }

            messagepump::runFor (30);
        }

        // JUCE 7.0.5's hosting (XEmbedComponent) answers some X events of the plug-in's window with a
        // posted callback that holds a raw pointer to the window: a host that deletes the window while
        // one is pending crashes when it runs. Let them run first, as a host's message loop would
        // between a user's clicks.
        messagepump::runFor (20);
        ASSERT_TRUE (messagepump::drain());
        editor.reset();
        messagepump::runFor (10);
    }

    const auto blocksWhileOpen = audio.blocks.load();
    messagepump::runUntil ([&] { return audio.blocks.load() > blocksWhileOpen + 5; }, 20000);
    audio.stop();

    EXPECT_GT (blocksWhileOpen, 0) << "the audio thread never rendered";
    EXPECT_TRUE (audio.clean.load());
}

//==============================================================================
/** The plug-in's edit controller, connected to its component as a host connects them. */
class RawController
{
public:
    explicit RawController (rawhost::Module& module)
    {
        if (module.factory == nullptr)
            return;

        for (int32 i = 0; i < module.factory->countClasses(); ++i)
        {
            PClassInfo info;

            if (module.factory->getClassInfo (i, &info) == kResultOk &&
                std::strcmp (info.category, kVstAudioEffectClass) == 0)
                module.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;

        TUID controllerId;

        if (component->getControllerClassId (controllerId) != kResultOk ||
            module.factory->createInstance (controllerId, Vst::IEditController::iid,
                                            reinterpret_cast<void**> (&controller)) != kResultOk ||
            controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~RawController()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RawController)
};

TEST (HostedEditor, ViewReportsAResizableEditorWithItsLimits)
{
    rawhost::Module module (testhost::vellicorBundle());
    RawController plugin (module);
    ASSERT_NE (plugin.controller, nullptr);

    auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->canResize(), kResultTrue);

    ViewRect size;
    ASSERT_EQ (view->getSize (&size), kResultTrue);
    EXPECT_EQ (size.getWidth(), 960);
    EXPECT_EQ (size.getHeight(), 696);

    struct Constraint
    {
        int w, h, expectedW, expectedH;
    };

    for (const auto& c : { Constraint { 500, 400, 760, 560 }, Constraint { 3000, 2000, 2200, 1600 },
                           Constraint { 1200, 800, 1200, 800 }, Constraint { 760, 560, 760, 560 },
                           Constraint { 2200, 1600, 2200, 1600 } })
    {
        ViewRect rect (0, 0, c.w, c.h);
        EXPECT_EQ (view->checkSizeConstraint (&rect), kResultTrue);
        EXPECT_EQ (rect.getWidth(), c.expectedW) << "asked " << c.w << " x " << c.h;
        EXPECT_EQ (rect.getHeight(), c.expectedH) << "asked " << c.w << " x " << c.h;
    }

    view->release();
}
} // namespace
