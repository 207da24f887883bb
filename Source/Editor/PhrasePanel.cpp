/*
 * Builds the Phrase tab and ties each control to a processor parameter. Combo boxes go through
 * attachParameterCombo's item-ID mapping. The low-note field goes through a ParameterAttachment
 * that formats and parses note names. The remaining controls use the tree's button and slider
 * attachments. Each combo must be filled before it is attached, and resized stacks everything in
 * fixed-height rows.
 */
#include "Editor/PhrasePanel.h"

#include "Common/ParameterIds.h"
#include "Editor/ControllerNames.h"
#include "Editor/JucePort.h"
#include "Editor/ParameterCombo.h"
#include "Processor/Parameters.h"

namespace vellicor
{
namespace
{
// This ID lies past the 128 controller IDs. Under the ID - 1 rule, choosing Off writes 128, and a
// stored 128 selects Off.
constexpr int offItemId = 129;
constexpr int numControllers = 128;

const char* const helpText =
    "A phrase is a run of notes closer together than the gap, starting after the silence. The first note sets the "
    "reference: the dynamics CC is scaled up for higher notes and down for lower ones (target reached mid-note), and "
    "fades to zero on the phrase's last note. Applied before the long-note curves. Notes below the pitch threshold "
    "(keyswitches) still play but are invisible to the vellicor: no phrase detection, no long-note curves, not shown "
    "in the Monitor.";

// Controller n gets item ID n + 1; for example, controller 7 is ID 8 and writes value 7.
void addControllerItems (juce::ComboBox& box)
{
    for (int n = 0; n < numControllers; ++n)
        box.addItem (ccItemText (n), n + 1);
}

// Looks up a parameter by ID in the processor's tree; the assertion catches an unknown ID in debug
// builds.
juce::RangedAudioParameter& parameter (VellicorHostProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    jassert (p != nullptr);
    return *p;
}
} // namespace

PhrasePanel::PhrasePanel (VellicorHostProcessor& processorToUse)
    : processor (processorToUse)
{
    auto& tree = processor.parameters;

    phraseOnAttachment = std::make_unique<ButtonAttachment> (tree, parameterIds::phraseOn, phraseOnButton);
    addAndMakeVisible (phraseOnButton);

    // Items come first because the attachment's initial update selects by ID, which finds nothing
    // in an empty box.
    addControllerItems (phraseCcBox);
    phraseCcLabel.setText ("Dynamics CC", juce::dontSendNotification);
    phraseCcAttachment = attachParameterCombo (phraseCcBox, parameter (processor, parameterIds::phraseCc));
    addAndMakeVisible (phraseCcBox);

    setupFollowerRow (depthCcLabel, "Vibrato depth CC", depthCcBox, depthScaleSlider, parameterIds::phraseDepthCc,
                      parameterIds::phraseDepthScale, depthCcAttachment, depthScaleAttachment);
    setupFollowerRow (rateCcLabel, "Vibrato rate CC", rateCcBox, rateScaleSlider, parameterIds::phraseRateCc,
                      parameterIds::phraseRateScale, rateCcAttachment, rateScaleAttachment);

    lowNoteLabel.setText ("Ignore notes below", juce::dontSendNotification);
    lowNoteField.setEditable (true, true, false);
    lowNoteField.setJustificationType (juce::Justification::centred);
    lowNoteField.setColour (juce::Label::backgroundColourId, juce::Colour (0x4C000000u));
    lowNoteField.setColour (juce::Label::outlineColourId, juce::Colour (0x33FFFFFFu));
    lowNoteField.setTooltip ("Notes below this pitch are treated as keyswitches: ignored by phrase detection, never "
                             "triggering the long-note curves, and hidden from the Monitor. American notation, middle "
                             "C = C4: e.g. C0, C-1, F#1.");
    // Shows the stored threshold as a note name. The text is set without notification, so showing
    // it never triggers onTextChange.
    lowNoteAttachment = std::make_unique<juce::ParameterAttachment> (
        parameter (processor, parameterIds::phraseLow), [this] (float value)
        { lowNoteField.setText (noteNumberToText (truncateToInt (value), 0), juce::dontSendNotification); });
    lowNoteField.onTextChange = [this] { applyLowNoteText(); };
    lowNoteAttachment->sendInitialUpdate();
    addAndMakeVisible (lowNoteLabel);
    addAndMakeVisible (lowNoteField);

    gapLabel.setText ("Max gap between phrase notes (ms)", juce::dontSendNotification);
    silenceLabel.setText ("Silence before a phrase (ms)", juce::dontSendNotification);
    octaveLabel.setText ("Scale per octave above the first note (%)", juce::dontSendNotification);
    variationLabel.setText ("Variation per instrument (%)", juce::dontSendNotification);

    for (auto* slider : { &gapSlider, &silenceSlider, &octaveSlider, &variationSlider })
        setupBlockSlider (*slider);

    variationSlider.setTooltip ("Each rack slot leans into the phrase contour a little differently, by this much. "
                                "Slot 1 plays the exact contour. Seeded per note: exports are reproducible.");

    gapAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::phraseGap, gapSlider);
    silenceAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::phraseSilence, silenceSlider);
    octaveAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::phraseOctave, octaveSlider);
    variationAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::phraseVariation, variationSlider);

    // The follower captions are set up in setupFollowerRow and are not in this list, so they keep
    // the default font.
    for (auto* label : { &phraseCcLabel, &lowNoteLabel, &gapLabel, &silenceLabel, &octaveLabel, &variationLabel })
    {
        label->setFont (jucePort::font (13.0f));
        addAndMakeVisible (*label);
    }

    helpLabel.setText (helpText, juce::dontSendNotification);
    helpLabel.setFont (jucePort::font (12.0f));
    helpLabel.setColour (juce::Label::textColourId, juce::Colour (0x80FFFFFFu));
    helpLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (helpLabel);
}

PhrasePanel::~PhrasePanel() = default;

// Sets up one follower row: a caption, a combo with Off above a separator and the 128 controllers,
// and a percent scale slider. The attachments are stored through the reference arguments, so the
// panel's members own them.
void PhrasePanel::setupFollowerRow (juce::Label& caption, const juce::String& captionText, juce::ComboBox& box,
                                    juce::Slider& scaleSlider, const juce::String& ccParameterId,
                                    const juce::String& scaleParameterId,
                                    std::unique_ptr<juce::ParameterAttachment>& ccAttachment,
                                    std::unique_ptr<SliderAttachment>& scaleAttachment)
{
    caption.setText (captionText, juce::dontSendNotification);
    addAndMakeVisible (caption);

    // Off (ID 129) sits above the separator, which takes no ID, so controller IDs stay n + 1.
    box.addItem ("Off", offItemId);
    box.addSeparator();
    addControllerItems (box);
    box.setTooltip ("Mirrors the dynamics CC output onto this controller, scaled by the percentage - e.g. vibrato "
                    "that breathes with the phrase");
    ccAttachment = attachParameterCombo (box, parameter (processor, ccParameterId));
    addAndMakeVisible (box);

    scaleSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    scaleSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 22);
    scaleSlider.setTextValueSuffix (" %");
    addAndMakeVisible (scaleSlider);
    scaleAttachment = std::make_unique<SliderAttachment> (processor.parameters, scaleParameterId, scaleSlider);
}

// Shared style for the four block sliders; their text box is wider than the follower sliders' (70
// px versus 56 px).
void PhrasePanel::setupBlockSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 22);
    addAndMakeVisible (slider);
}

void PhrasePanel::applyLowNoteText()
{
    // parseNoteName gives a negative result for text it cannot read.
    const auto note = parseNoteName (lowNoteField.getText());

    if (note < 0)
    {
        // Re-sends the stored value, so the field reverts to the current threshold instead of
        // keeping the unreadable text.
        lowNoteAttachment->sendInitialUpdate();
        return;
    }

    // A readable name is written as one complete gesture, so the host sees a single edit.
    lowNoteAttachment->setValueAsCompleteGesture ((float)note);
}

// Stacks the controls top to bottom inside a 16 px inset. The fixed rows plus both insets need 524
// px. In a shorter panel, removeFromTop hands the lowest rows zero height.
void PhrasePanel::resized()
{
    auto area = getLocalBounds().reduced (16);

    // Takes the next height off the top of what remains; calls whose result is dropped serve as
    // gaps.
    auto row = [&area] (int height) { return area.removeFromTop (height); };

    phraseOnButton.setBounds (row (28));
    row (12);

    auto dynamics = row (26);
    phraseCcLabel.setBounds (dynamics.removeFromLeft (110));
    phraseCcBox.setBounds (dynamics.removeFromLeft (220).reduced (0, 1));
    row (8);

    // Each follower row uses 26 px plus an 8 px gap. It is laid out as a 110 px caption, a 220 px
    // combo, a 12 px gap and a 220 px slider, 562 px wide in all.
    auto followerRow = [&row] (juce::Label& caption, juce::ComboBox& box, juce::Slider& scale)
    {
        auto line = row (26);
        caption.setBounds (line.removeFromLeft (110));
        box.setBounds (line.removeFromLeft (220).reduced (0, 1));
        line.removeFromLeft (12);
        scale.setBounds (line.removeFromLeft (220));
        row (8);
    };

    followerRow (depthCcLabel, depthCcBox, depthScaleSlider);
    followerRow (rateCcLabel, rateCcBox, rateScaleSlider);

    auto threshold = row (26);
    lowNoteLabel.setBounds (threshold.removeFromLeft (110));
    lowNoteField.setBounds (threshold.removeFromLeft (70).reduced (0, 1));
    row (16);

    const std::pair<juce::Label*, juce::Slider*> blocks[] = { { &gapLabel, &gapSlider },
                                                              { &silenceLabel, &silenceSlider },
                                                              { &octaveLabel, &octaveSlider },
                                                              { &variationLabel, &variationSlider } };

    for (const auto& [caption, slider] : blocks)
    {
        // Each block is 48 px: the caption takes the top 18 px and the slider the remaining 30 px.
        auto block = row (48);
        caption->setBounds (block.removeFromTop (18));
        slider->setBounds (block);
        row (8);
    }

    row (12);
    helpLabel.setBounds (row (72));
}
} // namespace vellicor
