/*
 * Gives tests named, by-reference access to HumanizePanel's private controls and state, so that
 * whatever a test does through it acts on the live panel.
 */
#pragma once

#include "Editor/HumanizePanel.h"

namespace vellicor
{
/** The Notes tab's controls by name, as the tests reach them. */
class HumanizePanelTestAccess
{
public:
    explicit HumanizePanelTestAccess (HumanizePanel& p)
        : panel (p)
    {
    }

    juce::ListBox& laneList() { return panel.laneList; }
    int currentLane() const { return panel.currentLane; }
    juce::ToggleButton& laneOn() { return panel.laneOnButton; }
    juce::ToggleButton& playbackOnly() { return panel.playbackOnlyButton; }
    juce::ComboBox& target() { return panel.targetBox; }
    juce::ComboBox& mode() { return panel.modeBox; }
    juce::ComboBox& presets() { return panel.presetBox; }
    juce::Slider& min() { return panel.minSlider; }
    juce::Slider& max() { return panel.maxSlider; }
    juce::Slider& glide() { return panel.glideSlider; }
    juce::Slider& variation() { return panel.variationSlider; }
    juce::Slider& window() { return panel.windowSlider; }
    juce::Slider& threshold() { return panel.thresholdSlider; }
    juce::Slider& timing() { return panel.timingSlider; }
    juce::Label& help() { return panel.helpLabel; }
    CurveEditorComponent& curveEditor() { return panel.curveEditor; }
    int timerInterval() const { return panel.getTimerInterval(); }
    LaneCurve& currentCurve() { return panel.currentCurve(); }
    UserCurvePresetStore& userPresets() { return panel.userPresets; }

    // A reference only: the panel must outlive this object, which is why the fixtures declare
    // their access object after the panel.
    HumanizePanel& panel;
};
} // namespace vellicor
