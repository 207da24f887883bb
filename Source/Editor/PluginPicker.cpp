/*
 * Filters the rack's known plug-in descriptions by keywords and shows the result as list box rows.
 * refilter rebuilds the private copy in filtered from knownPlugins and the filter text, and every
 * other method reads only that copy, so the rows stay as they were until refilter runs again; the
 * constructor does not call it, so the list starts empty. The list box pulls rows through
 * getNumRows and paintListBoxItem. Return in the field, Return in the list and a double-click all
 * end in choose, which passes a copy of the row's description to onChoose.
 */
#include "Editor/PluginPicker.h"

#include "Common/Constants.h"
#include "Editor/JucePort.h"

#include <algorithm>

namespace vellicor
{
namespace
{
constexpr juce::uint32 placeholderColour = 0x59FFFFFF;
constexpr juce::uint32 listColour = 0xFF1E222A;
constexpr juce::uint32 selectedRowColour = 0xFF2D3440;
constexpr juce::uint32 nameColour = 0xE6FFFFFF;
constexpr juce::uint32 detailColour = 0x80FFFFFF;

/** Name, maker, format and category, where every keyword must occur. */
juce::String haystackOf (const juce::PluginDescription& d)
{
    // Fields are joined with spaces so each token may match any of them: "acme vst3" matches a
    // plug-in whose maker is Acme and whose format is VST3.
    return d.name + " " + d.manufacturerName + " " + d.pluginFormatName + " " + d.category;
}

// Empty tokens count as matches, and all_of over no tokens is true, so an empty filter lists every
// plug-in.
bool matchesAll (const juce::String& haystack, const juce::StringArray& tokens)
{
    return std::all_of (tokens.begin(), tokens.end(),
                        [&haystack] (const juce::String& token)
                        { return token.isEmpty() || haystack.containsIgnoreCase (token); });
}
} // namespace

InstrumentPanel::PluginPicker::PluginPicker (juce::KnownPluginList& knownPluginsToShow)
    : knownPlugins (knownPluginsToShow)
{
    filterEditor.setTextToShowWhenEmpty ("Filter by keywords: name, maker, format...",
                                         juce::Colour (placeholderColour));
    filterEditor.onTextChange = [this] { refilter(); };
    // With nothing selected, getSelectedRow gives -1, which is raised to 0; choose ignores row 0
    // when the list is empty.
    filterEditor.onReturnKey = [this] { choose (std::max (0, listBox.getSelectedRow())); };
    addAndMakeVisible (filterEditor);

    // The picker is its own model.
    listBox.setModel (this);
    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (listColour));
    addAndMakeVisible (listBox);
}

InstrumentPanel::PluginPicker::~PluginPicker()
{
    // The list box forgets its model before the picker's parts are torn down, so it makes no
    // further calls into this object.
    listBox.setModel (nullptr);
}

void InstrumentPanel::PluginPicker::refilter()
{
    filtered.clearQuick();

    juce::StringArray tokens;
    // Splits on blanks and line breaks; a double-quoted phrase stays one token.
    tokens.addTokens (filterEditor.getText(), " \n\r\t", "\"");

    for (const auto& d : knownPlugins.getTypes())
        if (d.name != productName && matchesAll (haystackOf (d), tokens))
            filtered.add (d);

    // Case is ignored, so "alpha" sorts before "Beta"; std::sort is not stable, so plug-ins with
    // equal names may come in any order.
    std::sort (filtered.begin(), filtered.end(),
               [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
               { return a.name.compareIgnoreCase (b.name) < 0; });

    // The row count is updated before a row is selected, so selectRow sees the new rows.
    listBox.updateContent();

    if (filtered.isEmpty())
        listBox.deselectAllRows();
    else
        listBox.selectRow (0);

    listBox.repaint();
}

const juce::PluginDescription* InstrumentPanel::PluginPicker::getSelectedDescription() const
{
    const auto row = listBox.getSelectedRow();
    // The -1 of no selection fails the range check; the pointer points into filtered, so a later
    // refilter invalidates it.
    return juce::isPositiveAndBelow (row, filtered.size()) ? &filtered.getReference (row) : nullptr;
}

void InstrumentPanel::PluginPicker::resized()
{
    auto area = getLocalBounds();
    filterEditor.setBounds (area.removeFromTop (filterHeight));
    area.removeFromTop (filterGap);
    listBox.setBounds (area);
}

int InstrumentPanel::PluginPicker::getNumRows()
{
    return filtered.size();
}

void InstrumentPanel::PluginPicker::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                      bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, filtered.size()))
        return;

    const auto& d = filtered.getReference (row);

    if (rowIsSelected)
        g.fillAll (juce::Colour (selectedRowColour));

    g.setColour (juce::Colour (nameColour));
    g.setFont (jucePort::font (13.0f));
    // The name gets the left 60% and the details the right 40%: at width 500 the name is drawn
    // from x 8, 288 wide, and the details from x 300, 192 wide.
    g.drawText (d.name, 8, 0, width * 6 / 10 - 12, height, juce::Justification::centredLeft, true);

    const auto separator = "  " + jucePort::middleDot() + "  ";
    auto details = d.manufacturerName + separator + d.pluginFormatName;

    if (d.isInstrument)
        details += separator + "instrument";

    g.setColour (juce::Colour (detailColour));
    g.setFont (jucePort::font (12.0f));
    g.drawText (details, width * 6 / 10, 0, width * 4 / 10 - 8, height, juce::Justification::centredRight, true);
}

void InstrumentPanel::PluginPicker::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    choose (row);
}

void InstrumentPanel::PluginPicker::returnKeyPressed (int lastRowSelected)
{
    choose (lastRowSelected);
}

// Rows out of range, such as -1, and a missing onChoose do nothing.
void InstrumentPanel::PluginPicker::choose (int row)
{
    // A copy: what onChoose does may refilter the list.
    if (juce::isPositiveAndBelow (row, filtered.size()) && onChoose != nullptr)
        onChoose (juce::PluginDescription (filtered.getReference (row)));
}
} // namespace vellicor
