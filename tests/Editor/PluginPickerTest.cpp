#include "Editor/EditorRig.h"
#include "Editor/InstrumentPanelTestAccess.h"
#include "ExpectedJuceAssertions.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

namespace vellicor
{
namespace
{
juce::PluginDescription pickerEntry (const juce::String& name, const juce::String& maker, const juce::String& category,
                                     bool isInstrument)
{
    juce::PluginDescription d;
    d.name = name;
    d.manufacturerName = maker;
    d.pluginFormatName = "VST3";
    d.category = category;
    d.isInstrument = isInstrument;
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    d.uniqueId = d.deprecatedUid = name.hashCode();
    return d;
}

/** A picker over a fixed known-plug-in list, as the Instrument tab shows it. */
class PluginPickerList : public ::testing::Test
{
protected:
    using Picker = InstrumentPanel::PluginPicker;

    PluginPickerList()
    {
        for (const auto& d : { pickerEntry ("strings Ensemble", "Corvanel", "Instrument|Synth", true),
                               pickerEntry ("Brass", "Orchestral Tools", "Instrument|Sampler", true),
                               pickerEntry ("VellicorHost", "Vellicor", "Instrument", true),
                               pickerEntry ("vellicorhost", "Vellicor", "Instrument", true),
                               pickerEntry ("Plate Reverb", "Corvanel", "Fx|Reverb", false),
                               pickerEntry ("Air Delay", "Tape \"Works\"", "Fx|Delay", false) })
            known.addType (d);

        picker.setSize (600, 300);
        picker.onChoose = [this] (const juce::PluginDescription& d) { chosen.add (d.name); };
        picker.refilter();
    }

    juce::StringArray filterBy (const juce::String& text)
    {
        // The field tells of a change through a message, as it does while the user types.
        picker.filterEditor.setText (text, true);
        messagepump::drain();
        return InstrumentPanelTestAccess::rowNames (picker);
    }

    void pressReturnInField()
    {
        picker.filterEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        messagepump::drain();
    }

    juce::ListBox& list() { return InstrumentPanelTestAccess::listBox (picker); }

    juce::String selectedName() const
    {
        const auto* d = picker.getSelectedDescription();
        return d != nullptr ? d->name : juce::String ("none");
    }

    juce::KnownPluginList known;
    Picker picker { known };
    juce::StringArray chosen;
};

TEST_F (PluginPickerList, KeywordsMustAllOccurInNameMakerFormatOrCategory)
{
    // A tab and a line feed in the one-line filter field are part of the table; the field asserts on them.
    const ExpectedJuceAssertions lineFeedInOneLineField { "juce_TextEditor.cpp:1255" };
    struct Case
    {
        const char* filter;
        juce::StringArray rows;
    };

    const Case cases[] {
        // Sorted by name ignoring case; only the exact own name is left out.
        { "", { "Air Delay", "Brass", "Plate Reverb", "strings Ensemble", "vellicorhost" } },
        { "corvanel", { "Plate Reverb", "strings Ensemble" } },
        { "REVERB corvanel", { "Plate Reverb" } },
        { "corvanel   reverb", { "Plate Reverb" } },
        { "\tvst3\n", { "Air Delay", "Brass", "Plate Reverb", "strings Ensemble", "vellicorhost" } },
        { "sampl", { "Brass" } },
        { "fx|del", { "Air Delay" } },
        // A quoted phrase keeps its quote marks, so it matches only a text that holds them.
        { "\"plate reverb\"", {} },
        { "\"works\"", { "Air Delay" } },
        { "host", { "vellicorhost" } },
        { "nothing-like-this", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter);
        EXPECT_EQ (filterBy (c.filter).joinIntoString (", "), c.rows.joinIntoString (", "));
        EXPECT_EQ (list().getModel()->getNumRows(), c.rows.size());
        EXPECT_EQ (selectedName(), c.rows.isEmpty() ? juce::String ("none") : c.rows[0]);
    }
}

TEST_F (PluginPickerList, ReturnAndDoubleClickChooseARowAndNothingOutsideTheList)
{
    filterBy ("corvanel");

    // Return in the field chooses the selected row, row 0 when none is selected.
    list().selectRow (1);
    pressReturnInField();
    list().deselectAllRows();
    pressReturnInField();
    EXPECT_EQ (chosen.joinIntoString (", "), juce::String ("strings Ensemble, Plate Reverb"));
    EXPECT_EQ (selectedName(), "none");

    chosen.clear();
    list().selectRow (1);
    list().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    auto* row = list().getComponentAt (juce::Point<int> (10, 12)); // row 0's own component
    ASSERT_NE (row, nullptr);
    editorrig::directMouse::click (*row, { 10.0f, 10.0f }, {}, 2);
    EXPECT_EQ (chosen.joinIntoString (", "), juce::String ("strings Ensemble, Plate Reverb"));

    // Rows outside the list and an empty list choose nothing; without a callback nothing happens.
    chosen.clear();
    auto& model = *list().getModel();
    model.returnKeyPressed (2);
    model.returnKeyPressed (-1);
    filterBy ("nothing-like-this");
    pressReturnInField();
    EXPECT_EQ (chosen.size(), 0);

    filterBy ("");
    picker.onChoose = nullptr;
    pressReturnInField();
    EXPECT_EQ (chosen.size(), 0);
}

TEST_F (PluginPickerList, FollowsTheKnownListOnlyWhenItRefilters)
{
    filterBy ("");
    known.addType (pickerEntry ("Choir", "Corvanel", "Instrument", true));
    known.removeType (pickerEntry ("strings Ensemble", "Corvanel", "Instrument|Synth", true));
    EXPECT_EQ (InstrumentPanelTestAccess::rowNames (picker).size(), 5);
    ASSERT_EQ (selectedName(), "Air Delay");

    picker.refilter();
    EXPECT_EQ (InstrumentPanelTestAccess::rowNames (picker),
               juce::StringArray ({ "Air Delay", "Brass", "Choir", "Plate Reverb", "vellicorhost" }));
}

TEST_F (PluginPickerList, TheFieldTakesTheTopAndTheListTheRest)
{
    struct Case
    {
        int height, fieldHeight, listY, listHeight;
    };

    for (const auto& c : { Case { 300, 28, 34, 266 }, Case { 31, 28, 31, 0 }, Case { 20, 20, 20, 0 } })
    {
        SCOPED_TRACE (c.height);
        picker.setSize (500, c.height);
        EXPECT_EQ (picker.filterEditor.getBounds(), juce::Rectangle<int> (0, 0, 500, c.fieldHeight));
        EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (0, c.listY, 500, c.listHeight));
    }
}

TEST_F (PluginPickerList, RowsShowNameAndDetailsAndTheSelection)
{
    filterBy ("");
    list().selectRow (1);
    const auto image = editorrig::snapshot (picker);
    editorrig::writeSnapshot (image, "plugin-picker");

    // The selected row's fill at its right end (the text stops 8 px short); another row keeps the list's colour.
    const auto rowY = [this] (int row) { return list().getY() + row * 24 + 12; };
    EXPECT_TRUE (editorrig::colourNear (image.getPixelAt (598, rowY (1)), juce::Colour (0xFF2D3440u), 2));
    EXPECT_TRUE (editorrig::colourNear (image.getPixelAt (598, rowY (2)), juce::Colour (0xFF1E222Au), 2));
}
} // namespace
} // namespace vellicor
