#pragma once

#include "Processor/VellicorHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vellicor
{
/** The editor's "Instrument" tab: the 16 slot strips with the master row, the plug-in picker that loads a
    known plug-in into one slot and role, the plug-in list window that scans plug-in files, and the windows
    that show hosted plug-ins' own editors.

    Everything runs on the message thread. The tab reads the rack's instance pointers without the rack lock:
    only setPlugin replaces them, on the message thread too, and it tells the tab (which closes every
    plug-in window) before it deletes the instance it replaced.
*/
class InstrumentPanel : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    struct SlotStrip;
    class PluginPicker;
    class PluginWindow;

    /** What the tab shows. */
    enum class Mode
    {
        normal,        // the strips and the master row
        picker,        // the picker with "Load selected", "Cancel" and the status line
        managePlugins, // the plug-in list component with "Cancel" and the status line
    };

    static constexpr int stripHeight = 52;
    static constexpr int stripPitch = 58;
    static constexpr int refreshIntervalMs = 500;

    explicit InstrumentPanel (VellicorHostProcessor& processor);
    ~InstrumentPanel() override;

    /** Opens the picker for a slot and role (a strip's instrument or insert button). */
    void showPicker (int slotIndex, InstrumentRack::PluginRole role);

    void resized() override;

private:
    friend class InstrumentPanelTestAccess;

    void openEditorWindow (int slotIndex, InstrumentRack::PluginRole role);
    void loadDescription (const juce::PluginDescription& description);
    void loadSelected();
    void showPluginList();
    void showStrips();
    void updateMode();
    void closeAllEditorWindows();
    void layOutStrips (juce::Rectangle<int> area);
    void layOutDialog (juce::Rectangle<int> area);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    VellicorHostProcessor& processor;

    juce::Viewport stripViewport;
    juce::Component stripContainer;
    std::vector<std::unique_ptr<SlotStrip>> strips;
    juce::Label masterLabel;
    juce::Slider masterSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> masterAttachment;
    juce::ToggleButton multicoreToggle { "Multi-core" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> multicoreAttachment;
    juce::TextButton manageButton { "Manage plugins..." };
    std::unique_ptr<PluginPicker> picker;
    std::unique_ptr<juce::PluginListComponent> pluginListComponent;
    juce::Label titleLabel;
    juce::TextButton loadButton { "Load selected" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Label statusLabel;
    Mode mode = Mode::normal;
    int targetSlot = 0;
    InstrumentRack::PluginRole targetRole = InstrumentRack::PluginRole::instrument;
    // Last, so the windows (and the editors they show) go first.
    std::vector<std::unique_ptr<PluginWindow>> editorWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPanel)
};
} // namespace vellicor
