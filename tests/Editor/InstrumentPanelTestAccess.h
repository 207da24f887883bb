/*
 * Gives tests read access to an InstrumentPanel's mode, strips, picker, plug-in list, controls and
 * editor windows, and lets them call its editor-opening and plug-in loading methods directly. It
 * holds only a reference, so every returned reference and every call depends on that panel still
 * existing.
 */
#pragma once

#include "Editor/InstrumentPanel.h"
#include "Editor/PluginPicker.h"
#include "Editor/PluginWindow.h"
#include "Editor/SlotStrip.h"

namespace vellicor
{
/** What the Instrument tab suites read inside the tab and its picker. */
class InstrumentPanelTestAccess
{
public:
    using Mode = InstrumentPanel::Mode;

    explicit InstrumentPanelTestAccess (InstrumentPanel& panelToRead)
        : panel (panelToRead)
    {
    }

    Mode mode() const { return panel.mode; }
    // The slot is zero-based and unchecked. A slot outside strips, or an empty entry, is undefined
    // behaviour.
    InstrumentPanel::SlotStrip& strip (int slot) const { return *panel.strips[(size_t)slot]; }
    // Dereferences the panel's picker and list pointers, so these are only valid while those
    // objects exist.
    InstrumentPanel::PluginPicker& picker() const { return *panel.picker; }
    juce::PluginListComponent& pluginList() const { return *panel.pluginListComponent; }
    juce::Viewport& viewport() const { return panel.stripViewport; }
    juce::Component& container() const { return panel.stripContainer; }
    juce::Label& masterLabel() const { return panel.masterLabel; }
    juce::Slider& masterSlider() const { return panel.masterSlider; }
    juce::ToggleButton& multicoreToggle() const { return panel.multicoreToggle; }
    juce::TextButton& manageButton() const { return panel.manageButton; }
    juce::Label& title() const { return panel.titleLabel; }
    juce::TextButton& loadButton() const { return panel.loadButton; }
    juce::TextButton& cancelButton() const { return panel.cancelButton; }
    juce::Label& status() const { return panel.statusLabel; }
    const std::vector<std::unique_ptr<InstrumentPanel::PluginWindow>>& windows() const { return panel.editorWindows; }

    void openEditorWindow (int slot, InstrumentRack::PluginRole role) { panel.openEditorWindow (slot, role); }
    void choose (const juce::PluginDescription& d) { panel.loadDescription (d); }
    void loadSelected() { panel.loadSelected(); }

    static juce::ListBox& listBox (InstrumentPanel::PluginPicker& p) { return p.listBox; }
    // Names come from the picker's filtered list in its order, so they show what a typed search
    // currently leaves.
    static juce::StringArray rowNames (InstrumentPanel::PluginPicker& p)
    {
        juce::StringArray names;

        for (const auto& d : p.filtered)
            names.add (d.name);

        return names;
    }

private:
    // Not owned. The tests recreate the access object for each opened tab.
    InstrumentPanel& panel;
};
} // namespace vellicor
