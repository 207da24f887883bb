/*
 * Builds the humanize panel: three global sliders and the playback-only toggle at the top, the
 * lane list on the left, and on the right the selected lane's controls, a curve preset box and the
 * curve editor. Global attachments are made once; selectLane rebuilds the lane attachments when
 * the list selection changes, so one set of widgets edits whichever lane is shown. Curve edits
 * from the editor or a preset write to the processor's shared LaneCurve, and
 * refreshPresetSelection then names the curve by matching its points against factory presets, then
 * user presets. A timer repaints the list.
 */
#include "Editor/HumanizePanel.h"

#include "Common/ParameterIds.h"
#include "Editor/ControllerNames.h"
#include "Editor/FactoryCurvePreset.h"
#include "Editor/JucePort.h"
#include "Editor/ParameterCombo.h"
#include "Editor/PresetNameDialog.h"
#include "Processor/Parameters.h"

#include <tuple>

namespace vellicor
{
namespace
{
constexpr juce::uint32 listBackground = 0xFF1E222A;
constexpr juce::uint32 selectedRowColour = 0xFF2D3440;
constexpr juce::uint32 laneOnColour = 0xFF3FB950;
constexpr juce::uint32 laneOffDotColour = 0x40FFFFFF;
constexpr juce::uint32 laneOnTextColour = 0xE6FFFFFF;
constexpr juce::uint32 laneOffTextColour = 0x80FFFFFF;
constexpr juce::uint32 helpColour = 0x66FFFFFF;

void setCaption (juce::Label& label, const juce::String& text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (jucePort::font (height));
}

void setupLaneSlider (juce::Slider& slider, double maximum, double step)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setRange (0.0, maximum, step);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 44, 22);
}

} // namespace

// pitchBendTarget gets its own label; any other number is shown as a controller.
juce::String ccDisplayName (int n)
{
    return n == HumanizePanel::pitchBendTarget ? juce::String ("Pitch bend") : ccItemText (n);
}

HumanizePanel::HumanizePanel (VellicorHostProcessor& processorToUse)
    : processor (processorToUse)
    , userPresets (&processorToUse.rack.settings())
{
    // The user presets are loaded before rebuildPresetMenu lists them below.
    userPresets.loadPresets();
    auto& tree = processor.parameters;

    // The global controls are bound once to fixed parameters, and their attachments live as long
    // as the panel.
    windowAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::window, windowSlider);
    thresholdAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::threshold, thresholdSlider);
    timingAttachment = std::make_unique<SliderAttachment> (tree, parameterIds::timingVar, timingSlider);

    setCaption (windowLabel, "Window / delay (s)", 13.0f);
    setCaption (thresholdLabel, "Long-note threshold (ms)", 13.0f);
    setCaption (timingLabel, "Ensemble timing (" + jucePort::plusMinus() + " ms)", 13.0f);

    for (auto* label : { &windowLabel, &thresholdLabel, &timingLabel })
        addAndMakeVisible (*label);

    for (auto* slider : { &windowSlider, &thresholdSlider, &timingSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 22);
        addAndMakeVisible (*slider);
    }

    timingSlider.setTooltip ("Each rack slot plays every note slightly early or late, within this range - like the "
                             "players of a section. Slot 1 keeps the exact timing. Seeded per note: exports are "
                             "reproducible.");
    playbackOnlyButton.setTooltip ("Humanize only while the host plays back or exports; live input while stopped "
                                   "passes through with no delay");

    playbackOnlyAttachment = std::make_unique<ButtonAttachment> (tree, parameterIds::playbackOnly, playbackOnlyButton);
    addAndMakeVisible (playbackOnlyButton);

    laneList.setModel (this);
    laneList.setRowHeight (30);
    laneList.setColour (juce::ListBox::backgroundColourId, juce::Colour (listBackground));
    addAndMakeVisible (laneList);
    addAndMakeVisible (laneOnButton);

    // Item IDs are the controller number plus 1 because a combo box uses ID 0 for no selection;
    // pitch bend follows a separator with ID pitchBendTarget + 1.
    for (int n = 0; n < 128; ++n)
        targetBox.addItem (ccDisplayName (n), n + 1);

    targetBox.addSeparator();
    targetBox.addItem (ccDisplayName (pitchBendTarget), pitchBendTarget + 1);
    // Mode IDs are 1 for Replace and 2 for Scale.
    modeBox.addItem ("Replace", 1);
    modeBox.addItem ("Scale", 2);

    setCaption (targetLabel, "Target", 12.0f);
    setCaption (modeLabel, "Mode", 12.0f);
    setCaption (minLabel, "Min", 12.0f);
    setCaption (maxLabel, "Max", 12.0f);
    setCaption (glideLabel, "Glide (ms)", 12.0f);

    for (auto* label : { &targetLabel, &modeLabel, &minLabel, &maxLabel, &glideLabel })
        addAndMakeVisible (*label);

    addAndMakeVisible (targetBox);
    addAndMakeVisible (modeBox);

    for (auto* slider : { &minSlider, &maxSlider, &glideSlider })
    {
        setupLaneSlider (*slider, 127.0, 1.0);
        addAndMakeVisible (*slider);
    }

    const juce::String rangeTip ("Output range of the curve. For pitch bend: 0 = max down, 64 = centre, 127 = max up");
    minSlider.setTooltip (rangeTip);
    maxSlider.setTooltip (rangeTip);
    // This must come after setupLaneSlider above, which set glide to 0..127 in steps of 1.
    glideSlider.setRange (0.0, 500.0, 5.0);

    setCaption (variationLabel, "Variation %", 12.0f);
    addAndMakeVisible (variationLabel);
    setupLaneSlider (variationSlider, 100.0, 1.0);
    variationSlider.setTooltip ("Per-note random jitter of the curve points, so repeated notes never sound identical");
    addAndMakeVisible (variationSlider);

    helpLabel.setText ("Double-click: add point  |  Alt-click: delete point  |  Drag between points: bend",
                       juce::dontSendNotification);
    helpLabel.setFont (jucePort::font (11.0f));
    helpLabel.setColour (juce::Label::textColourId, juce::Colour (helpColour));
    addAndMakeVisible (helpLabel);

    setCaption (presetLabel, "Curve preset", 12.0f);
    addAndMakeVisible (presetLabel);
    rebuildPresetMenu();
    // refreshPresetSelection selects ID 0 for a curve that matches no preset, and the box then
    // shows Custom.
    presetBox.setTextWhenNothingSelected ("Custom");
    presetBox.onChange = [this] { presetBoxChanged(); };
    addAndMakeVisible (presetBox);

    // Each curve edit re-runs the matching, so dragging a point turns the box to Custom, and
    // dragging it back to a preset's shape names that preset again.
    curveEditor.onChange = [this] { refreshPresetSelection(); };
    addAndMakeVisible (curveEditor);

    // selectLane binds the lane controls and gives the curve editor its curve; until it runs, the
    // lane widgets are attached to nothing.
    laneList.selectRow (0);
    selectLane (0);
    // The list is repainted every listTickMs, so lane switches and targets changed by the host or
    // by automation show up in the rows.
    startTimer (listTickMs);
}

HumanizePanel::~HumanizePanel() = default;

LaneCurve& HumanizePanel::currentCurve()
{
    // Indexes by currentLane, which selectLane keeps within 0..numLanes - 1.
    return processor.laneCurves[(size_t)currentLane];
}

//==============================================================================
int HumanizePanel::getNumRows()
{
    return numLanes;
}

void HumanizePanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the lanes draw nothing.
    if (row < 0 || row >= numLanes)
        return;

    if (selected)
        g.fillAll (juce::Colour (selectedRowColour));

    auto& tree = processor.parameters;
    // Read from the raw parameter values, not from the attachments, so every row shows its own
    // lane's current state, not only the lane being edited.
    const auto on = tree.getRawParameterValue (laneParameterId (row, laneSuffix::on))->load() > 0.5f;
    const auto cc = truncateToInt (tree.getRawParameterValue (laneParameterId (row, laneSuffix::cc))->load());

    g.setColour (juce::Colour (on ? laneOnColour : laneOffDotColour));
    g.fillEllipse (10.0f, (float)height * 0.5f - 4.0f, 8.0f, 8.0f);

    const auto separator = "  " + jucePort::middleDot() + "  ";
    // A row shows its 1-based number and its target: row 2 with controller 11 reads "3 · CC 11".
    const auto target = cc == pitchBendTarget ? juce::String ("Pitch bend") : "CC " + juce::String (cc);
    g.setColour (juce::Colour (on ? laneOnTextColour : laneOffTextColour));
    g.setFont (jucePort::font (13.0f));
    g.drawText (juce::String (row + 1) + separator + target,
                juce::Rectangle<float> (26.0f, 0.0f, (float)width - 30.0f, (float)height),
                juce::Justification::centredLeft, true);
}

void HumanizePanel::selectedRowsChanged (int lastRowSelected)
{
    // A negative value means no row is selected, and the lane shown stays as it was.
    if (lastRowSelected >= 0)
        selectLane (lastRowSelected);
}

void HumanizePanel::timerCallback()
{
    laneList.repaint();
}

//==============================================================================
void HumanizePanel::selectLane (int lane)
{
    // Out-of-range lanes are clamped: with eight lanes, 9 becomes 7.
    currentLane = juce::jlimit (0, numLanes - 1, lane);

    auto parameter = [this] (const char* suffix) -> juce::RangedAudioParameter&
    {
        auto* p = processor.parameters.getParameter (laneParameterId (currentLane, suffix));
        jassert (p != nullptr);
        return *p;
    };

    // The attachment only pushes parameter changes into the slider, without a notification, so
    // they do not echo back; the slider's onValueChange, set below, carries the user's changes to
    // the parameter.
    auto sliderAttachment = [] (juce::RangedAudioParameter& p, juce::Slider& slider)
    {
        auto attachment = std::make_unique<juce::ParameterAttachment> (
            p, [&slider] (float v) { slider.setValue (v, juce::dontSendNotification); });
        return attachment;
    };

    // Each new attachment replaces (and so detaches) the one of the lane shown before.
    onAttachment = std::make_unique<juce::ParameterAttachment> (
        parameter (laneSuffix::on),
        [this] (float v) { laneOnButton.setToggleState (v > 0.5f, juce::dontSendNotification); });
    // The extra callback gets the chosen target number and disables the mode box when the target
    // is pitch bend.
    ccAttachment = attachParameterCombo (targetBox, parameter (laneSuffix::cc),
                                         [this] (int n) { modeBox.setEnabled (n != pitchBendTarget); });
    modeAttachment = attachParameterCombo (modeBox, parameter (laneSuffix::mode));
    minAttachment = sliderAttachment (parameter (laneSuffix::min), minSlider);
    maxAttachment = sliderAttachment (parameter (laneSuffix::max), maxSlider);
    glideAttachment = sliderAttachment (parameter (laneSuffix::glide), glideSlider);
    variationAttachment = sliderAttachment (parameter (laneSuffix::variation), variationSlider);

    // The handlers read the attachment when they run, so they always write the lane shown then.
    laneOnButton.onClick = [this]
    { onAttachment->setValueAsCompleteGesture (laneOnButton.getToggleState() ? 1.0f : 0.0f); };
    minSlider.onValueChange = [this] { minAttachment->setValueAsCompleteGesture ((float)minSlider.getValue()); };
    maxSlider.onValueChange = [this] { maxAttachment->setValueAsCompleteGesture ((float)maxSlider.getValue()); };
    glideSlider.onValueChange = [this] { glideAttachment->setValueAsCompleteGesture ((float)glideSlider.getValue()); };
    variationSlider.onValueChange = [this]
    { variationAttachment->setValueAsCompleteGesture ((float)variationSlider.getValue()); };

    // Pushes each parameter's current value into its widget now, so a lane switch shows the new
    // lane's values at once rather than on the next parameter change.
    for (auto* attachment : { onAttachment.get(), minAttachment.get(), maxAttachment.get(), glideAttachment.get(),
                              variationAttachment.get() })
        attachment->sendInitialUpdate();

    // The editor switches to the new lane's curve, and the preset box is matched against it.
    curveEditor.curve = &currentCurve();
    curveEditor.repaint();
    refreshPresetSelection();
}

//==============================================================================
int HumanizePanel::getSelectedUserPresetIndex()
{
    // -1 when the shown curve matches no user preset; the rename, delete and save-as name all
    // depend on this match.
    return userPresets.findMatchingPreset (currentCurve().getPoints());
}

void HumanizePanel::refreshPresetSelection()
{
    const auto points = currentCurve().getPoints();
    const auto& factory = getFactoryCurvePresets();
    auto id = 0;
    auto userIndex = -1;

    // Factory presets are tried first and the loop stops at the first match, so a user preset with
    // a factory shape is shown under the factory name. Factory IDs are index + 1.
    for (size_t i = 0; i < factory.size() && id == 0; ++i)
        if (curvePointsMatch (factory[i].points, points))
            id = (int)i + 1;

    if (id == 0)
    {
        userIndex = userPresets.findMatchingPreset (points);

        if (userIndex >= 0)
            id = firstUserPresetId + userIndex;
    }

    presetBox.setSelectedId (id, juce::dontSendNotification);
    // Rename and Delete act on the matched user preset, so they are enabled only when there is
    // one.
    presetBox.setItemEnabled (renameId, userIndex >= 0);
    presetBox.setItemEnabled (deleteId, userIndex >= 0);
}

void HumanizePanel::rebuildPresetMenu()
{
    presetBox.clear (juce::dontSendNotification);
    const auto& factory = getFactoryCurvePresets();

    for (size_t i = 0; i < factory.size(); ++i)
        presetBox.addItem (factory[i].name, (int)i + 1);

    const auto& user = userPresets.getPresets();

    if (! user.empty())
    {
        presetBox.addSeparator();

        // User presets take IDs from firstUserPresetId upwards; any that would need an ID past
        // lastUserPresetId are not listed.
        for (size_t j = 0; j < user.size() && firstUserPresetId + (int)j <= lastUserPresetId; ++j)
            presetBox.addItem (user[j].name, firstUserPresetId + (int)j);
    }

    presetBox.addSeparator();
    // The action items take IDs from saveAsId upwards, which presetBoxChanged relies on to tell
    // them from preset items.
    presetBox.addItem ("Save as preset...", saveAsId);
    presetBox.addItem ("Rename preset...", renameId);
    presetBox.addItem ("Delete preset", deleteId);
}

void HumanizePanel::presetBoxChanged()
{
    const auto id = presetBox.getSelectedId();

    // Actions are tested first because their IDs are the largest; user and factory IDs are then
    // told apart by the same ordering.
    if (id >= saveAsId)
    {
        // The box goes back to naming the curve; the action only opens its dialog.
        refreshPresetSelection();

        if (id == saveAsId)
            savePresetAs();
        else if (id == renameId)
            renameSelectedPreset();
        else if (id == deleteId)
            deleteSelectedPreset();

        return;
    }

    // ID 0, nothing selected, applies no preset and only re-matches.
    if (id >= firstUserPresetId)
        applyUserPreset (id - firstUserPresetId);
    else if (id >= 1)
        applyFactoryPreset (id - 1);

    // Re-matching after a preset is applied shows its name, or the factory name when a user preset
    // has the same shape as a factory one.
    refreshPresetSelection();
}

void HumanizePanel::applyFactoryPreset (int index)
{
    const auto& factory = getFactoryCurvePresets();

    // Indices out of range, for instance from a stale menu, are ignored.
    if (index < 0 || index >= (int)factory.size())
        return;

    // setPoints is called directly rather than through the curve editor, so the editor is
    // repainted here and its onChange does not fire; presetBoxChanged re-matches afterwards.
    currentCurve().setPoints (factory[(size_t)index].points);
    curveEditor.repaint();
}

void HumanizePanel::applyUserPreset (int index)
{
    const auto& user = userPresets.getPresets();

    if (index < 0 || index >= (int)user.size())
        return;

    currentCurve().setPoints (user[(size_t)index].points);
    curveEditor.repaint();
}

void HumanizePanel::savePresetAs()
{
    // When the curve already is a user preset, the dialog starts with that preset's name.
    const auto j = getSelectedUserPresetIndex();
    const auto initialName = j >= 0 ? userPresets.getPresets()[(size_t)j].name : juce::String();

    promptForPresetName ("Save curve preset", initialName,
                         [safe = juce::Component::SafePointer<HumanizePanel> (this)] (const juce::String& name)
                         {
                             if (safe == nullptr)
                                 return;

                             // The lane shown now, which may not be the one shown when the dialog opened.
                             safe->userPresets.addOrReplacePreset (name, safe->currentCurve().getPoints());
                             safe->rebuildPresetMenu();
                             safe->refreshPresetSelection();
                         });
}

void HumanizePanel::renameSelectedPreset()
{
    const auto j = getSelectedUserPresetIndex();

    if (j < 0)
        return;

    promptForPresetName ("Rename curve preset", userPresets.getPresets()[(size_t)j].name,
                         [safe = juce::Component::SafePointer<HumanizePanel> (this), j] (const juce::String& name)
                         {
                             if (safe == nullptr)
                                 return;

                             safe->userPresets.renamePreset (j, name);
                             safe->rebuildPresetMenu();
                             safe->refreshPresetSelection();
                         });
}

void HumanizePanel::deleteSelectedPreset()
{
    const auto j = getSelectedUserPresetIndex();

    if (j < 0)
        return;

    // The name goes into the message now; the callback keeps only the index.
    const auto& name = userPresets.getPresets()[(size_t)j].name;
    juce::AlertWindow::showAsync (jucePort::okCancelOptions (juce::MessageBoxIconType::QuestionIcon,
                                                             "Delete curve preset", "Delete \"" + name + "\"?", this),
                                  juce::ModalCallbackFunction::create (
                                      [safe = juce::Component::SafePointer<HumanizePanel> (this), j] (int result)
                                      {
                                          // Any result other than 1, or a panel that has been
                                          // deleted while the box was open, deletes nothing.
                                          if (result != 1 || safe == nullptr)
                                              return;

                                          safe->userPresets.removePreset (j);
                                          safe->rebuildPresetMenu();
                                          safe->refreshPresetSelection();
                                      }));
}

//==============================================================================
void HumanizePanel::resized()
{
    // The framework's cuts take what is left when a strip does not fit, and no size goes below 0.
    auto area = getLocalBounds().reduced (12);

    // A 56-pixel top band: the playback toggle at its right, and the rest split into three
    // columns, where the last takes any remainder. A width of 601 gives 200, 200 and 201.
    auto band = area.removeFromTop (56);
    playbackOnlyButton.setBounds (band.removeFromRight (180).removeFromTop (26));

    const auto bandWidth = band.getWidth();
    auto firstColumn = band.removeFromLeft (bandWidth / 3);
    auto secondColumn = band.removeFromLeft (band.getWidth() / 2);
    auto thirdColumn = band;

    // References let one loop place each caption above its slider in its column.
    const std::tuple<juce::Rectangle<int>&, juce::Label&, juce::Slider&> columns[] = {
        { firstColumn, windowLabel, windowSlider },
        { secondColumn, thresholdLabel, thresholdSlider },
        { thirdColumn, timingLabel, timingSlider },
    };

    for (const auto& [column, caption, slider] : columns)
    {
        auto inner = column.reduced (4, 0);
        caption.setBounds (inner.removeFromTop (18));
        slider.setBounds (inner);
    }

    area.removeFromTop (8);
    laneList.setBounds (area.removeFromLeft (150));
    area.removeFromLeft (12);
    auto side = area;

    // A 52-pixel control row: the lane switch, trimmed to sit below an 18-pixel caption space,
    // then five captioned cells from left to right with the given gaps and widths.
    auto controls = side.removeFromTop (52);
    laneOnButton.setBounds (controls.removeFromLeft (86).withTrimmedTop (18));

    const std::tuple<int, int, juce::Label&, juce::Component&> cells[] = {
        { 0, 150, targetLabel, targetBox }, { 8, 110, modeLabel, modeBox },      { 8, 100, minLabel, minSlider },
        { 8, 100, maxLabel, maxSlider },    { 8, 100, glideLabel, glideSlider },
    };

    for (const auto& [gap, width, caption, control] : cells)
    {
        controls.removeFromLeft (gap);
        auto cell = controls.removeFromLeft (width);
        caption.setBounds (cell.removeFromTop (16));
        control.setBounds (cell.reduced (0, 4));
    }

    side.removeFromTop (8);
    // The help line is taken from the bottom before the preset row, so the curve editor gets
    // everything left between them.
    helpLabel.setBounds (side.removeFromBottom (18));

    auto presetRow = side.removeFromTop (26);
    presetLabel.setBounds (presetRow.removeFromLeft (90));
    presetBox.setBounds (presetRow.removeFromLeft (200).reduced (0, 1));
    presetRow.removeFromLeft (16);
    variationLabel.setBounds (presetRow.removeFromLeft (76));
    variationSlider.setBounds (presetRow.removeFromLeft (100).reduced (0, 1));

    side.removeFromTop (6);
    // The curve editor fills whatever remains, so it alone grows and shrinks with the panel.
    curveEditor.setBounds (side);
}
} // namespace vellicor
