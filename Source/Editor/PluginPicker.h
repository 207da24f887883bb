#pragma once

#include "Editor/InstrumentPanel.h"

#include <functional>

namespace vellicor
{
/** The rack's known plug-ins filtered by keywords, sorted by name, one row each; the plug-in itself is
    never listed. Choosing a row (Return, double-click) hands its description to onChoose; it loads
    nothing itself. It follows the known-plug-in list only when refilter runs. Message thread. */
class InstrumentPanel::PluginPicker : public juce::Component, private juce::ListBoxModel
{
public:
    static constexpr int filterHeight = 28;
    static constexpr int filterGap = 6;
    static constexpr int rowHeight = 24;

    explicit PluginPicker (juce::KnownPluginList& knownPlugins);
    ~PluginPicker() override;

    /** Rebuilds the rows from the known-plug-in list and the filter text, and selects the first row. */
    void refilter();

    /** The selected row's description, valid until the next refilter; null without a selection. */
    const juce::PluginDescription* getSelectedDescription() const;

    void resized() override;

    std::function<void (const juce::PluginDescription&)> onChoose;
    juce::TextEditor filterEditor;

private:
    friend class InstrumentPanelTestAccess;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void choose (int row);

    juce::KnownPluginList& knownPlugins;
    juce::ListBox listBox;
    juce::Array<juce::PluginDescription> filtered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPicker)
};
} // namespace vellicor
