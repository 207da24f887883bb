#pragma once

#include "Editor/CurveEditorComponent.h"
#include "Editor/UserCurvePresetStore.h"
#include "Processor/VellicorHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vellicor
{
/** The item text of a lane target: controller n as in the controller boxes, 128 as "Pitch bend". */
juce::String ccDisplayName (int n);

/** The editor's "Notes" tab: the global humanizing settings, the lane list, the controls of the selected lane,
    its curve presets and the curve editor.

    The lane controls show one lane at a time: selecting a row binds them anew to that lane's parameters, and
    the curve editor to that lane's shared curve. User presets live in the settings file that every instance
    shares. Message thread only; the dialogs never block it. */
class HumanizePanel : public juce::Component, private juce::ListBoxModel, private juce::Timer
{
public:
    explicit HumanizePanel (VellicorHostProcessor& processor);
    ~HumanizePanel() override;

    void resized() override;

    static constexpr int pitchBendTarget = 128;
    static constexpr int listTickMs = 250;

    /** Preset box item IDs besides the presets' own (factory 1.., user 1000..). */
    static constexpr int firstUserPresetId = 1000;
    static constexpr int lastUserPresetId = 9000;
    static constexpr int saveAsId = 9001;
    static constexpr int renameId = 9002;
    static constexpr int deleteId = 9003;

private:
    friend class HumanizePanelTestAccess;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void timerCallback() override;

    void selectLane (int lane);
    LaneCurve& currentCurve();

    int getSelectedUserPresetIndex();
    void refreshPresetSelection();
    void rebuildPresetMenu();
    void presetBoxChanged();
    void applyFactoryPreset (int index);
    void applyUserPreset (int index);
    void savePresetAs();
    void renameSelectedPreset();
    void deleteSelectedPreset();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    VellicorHostProcessor& processor;
    UserCurvePresetStore userPresets;

    juce::Slider windowSlider, thresholdSlider, timingSlider;
    juce::Label windowLabel, thresholdLabel, timingLabel;
    juce::ToggleButton playbackOnlyButton { "Playback only" };
    // Each attachment after the control it drives, so it detaches first.
    std::unique_ptr<SliderAttachment> windowAttachment, thresholdAttachment, timingAttachment;
    std::unique_ptr<ButtonAttachment> playbackOnlyAttachment;

    juce::ListBox laneList;
    int currentLane = 0;

    juce::ToggleButton laneOnButton { "Enabled" };
    juce::ComboBox targetBox, modeBox, presetBox;
    juce::Label presetLabel;
    juce::Slider minSlider, maxSlider, glideSlider, variationSlider;
    juce::Label targetLabel, modeLabel, minLabel, maxLabel, glideLabel, variationLabel;
    juce::Label helpLabel;
    CurveEditorComponent curveEditor;

    // Bound to lane currentLane; replaced whenever another lane is selected.
    std::unique_ptr<juce::ParameterAttachment> onAttachment, ccAttachment, modeAttachment, minAttachment, maxAttachment,
        glideAttachment, variationAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HumanizePanel)
};
} // namespace vellicor
