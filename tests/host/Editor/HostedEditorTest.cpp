#include "MessagePump.h"
#include "RawModule.h"
#include "TortureHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdlib>
#include <cstring>

namespace
{
using namespace Steinberg;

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
    torture::Instance host (44100.0, 512);
    ASSERT_NE (host.plugin, nullptr);
    auto& instance = host.plugin;
    ASSERT_TRUE (instance->hasEditor());

    // The host's audio thread renders random MIDI throughout and checks every block's output.
    torture::AudioThread audio (host, torture::seed(), 8);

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

    const auto blocksWhileOpen = audio.blocks();
    messagepump::runUntil ([&] { return audio.blocks() > blocksWhileOpen + 5; }, 20000);
    audio.stop();

    EXPECT_GT (blocksWhileOpen, 0) << "the audio thread never rendered";
    EXPECT_EQ (audio.failures(), 0) << "blocks whose output was not clean";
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
