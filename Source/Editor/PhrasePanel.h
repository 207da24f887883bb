#pragma once

#include "Processor/VellicorHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vellicor
{
/** The editor's "Phrase" tab: the controls of phrase shaping, each bound to its parameter, and a help
    text. It keeps no state of its own: automation, restored states and other editors show here. */
class PhrasePanel : public juce::Component
{
public:
    explicit PhrasePanel (VellicorHostProcessor& processor);
    ~PhrasePanel() override;

    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void setupFollowerRow (juce::Label& caption, const juce::String& captionText, juce::ComboBox& box,
                           juce::Slider& scaleSlider, const juce::String& ccParameterId,
                           const juce::String& scaleParameterId,
                           std::unique_ptr<juce::ParameterAttachment>& ccAttachment,
                           std::unique_ptr<SliderAttachment>& scaleAttachment);
    void setupBlockSlider (juce::Slider& slider);
    /** Commits the note field's text: a valid note name is written, anything else restores the field. */
    void applyLowNoteText();

    VellicorHostProcessor& processor;

    juce::ToggleButton phraseOnButton { "Enable phrase humanization" };
    juce::ComboBox phraseCcBox;
    juce::ComboBox depthCcBox;
    juce::ComboBox rateCcBox;
    juce::Slider gapSlider;
    juce::Slider silenceSlider;
    juce::Slider octaveSlider;
    juce::Slider variationSlider;
    juce::Slider depthScaleSlider;
    juce::Slider rateScaleSlider;
    juce::Label phraseCcLabel;
    juce::Label gapLabel;
    juce::Label silenceLabel;
    juce::Label octaveLabel;
    juce::Label variationLabel;
    juce::Label helpLabel;
    juce::Label lowNoteLabel;
    juce::Label lowNoteField;
    juce::Label depthCcLabel;
    juce::Label rateCcLabel;

    // Declared after the controls, so they detach from their parameters before the controls go.
    std::unique_ptr<ButtonAttachment> phraseOnAttachment;
    std::unique_ptr<juce::ParameterAttachment> phraseCcAttachment;
    std::unique_ptr<juce::ParameterAttachment> lowNoteAttachment;
    std::unique_ptr<juce::ParameterAttachment> depthCcAttachment;
    std::unique_ptr<juce::ParameterAttachment> rateCcAttachment;
    std::unique_ptr<SliderAttachment> gapAttachment;
    std::unique_ptr<SliderAttachment> silenceAttachment;
    std::unique_ptr<SliderAttachment> octaveAttachment;
    std::unique_ptr<SliderAttachment> variationAttachment;
    std::unique_ptr<SliderAttachment> depthScaleAttachment;
    std::unique_ptr<SliderAttachment> rateScaleAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhrasePanel)
};
} // namespace vellicor
