#pragma once

#include "Editor/EditorRig.h"
#include "Editor/VellicorHostEditor.h"
#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace vellicor
{
/** What the editor suites may see of the editor beyond its children. */
class EditorTestAccess
{
public:
    static int tickInterval (VellicorHostEditor& editor) { return editor.getTimerInterval(); }

    /** Holds an editor's poll for a while, so that a test can tell "not told" from "not yet polled". */
    struct PollHeld
    {
        explicit PollHeld (VellicorHostEditor& e)
            : editor (e)
            , interval (e.getTimerInterval())
        {
            editor.stopTimer();
        }
        ~PollHeld() { release(); }
        void release()
        {
            if (interval > 0)
                editor.startTimer (std::exchange (interval, 0));
        }

        VellicorHostEditor& editor;
        int interval;
    };
};

/** Deletes an editor as a host deletes it, telling its processor first (JUCE asserts otherwise). */
struct DeleteEditorAsAHostDoes
{
    void operator() (juce::AudioProcessorEditor* e) const
    {
        e->processor.editorBeingDeleted (e);
        delete e;
    }
};

/** An editor a host made (createEditorIfNeeded) and deletes as a host does, however the test ends. */
using HostedEditor = std::unique_ptr<juce::AudioProcessorEditor, DeleteEditorAsAHostDoes>;

/** A processor with an editor made as a host makes it (createEditorIfNeeded), and the process-wide
    enable flag back to enabled around every test, since every instance in the process shares it. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() { globalDisabled = false; }
    ~EditorFixture() override
    {
        closeEditor();
        globalDisabled = false;
    }

    /** Opens this processor's editor (a host opening the plug-in's window), closing an open one first. */
    VellicorHostEditor& openEditor()
    {
        closeEditor();
        editor.reset (processor.createEditorIfNeeded());
        auto* ours = dynamic_cast<VellicorHostEditor*> (editor.get());
        jassert (ours != nullptr);
        return *ours;
    }

    void closeEditor() { editor.reset(); }

    juce::TabbedComponent& tabsOf (juce::Component& e)
    {
        auto* tabs = editorrig::findFirst<juce::TabbedComponent> (e);
        jassert (tabs != nullptr);
        return *tabs;
    }

    VellicorHostProcessor processor;
    HostedEditor editor;
};
} // namespace vellicor
