#pragma once

#include "Engine/LaneCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vellicor
{
/** Draws one lane curve over the span of a note and lets the user move, add, delete and bend its points.

    It edits the processor's shared curve directly: every handler copies the points under the curve's
    lock, edits the copy and hands it back through LaneCurve::setPoints, so the slot engines hear the edit
    from their next note on and no lock is held between events. Message thread only. */
class CurveEditorComponent : public juce::Component
{
public:
    CurveEditorComponent();
    ~CurveEditorComponent() override;

    /** Called after every committed edit, on every drag event too. */
    std::function<void()> onChange;
    /** The curve being edited, not owned; null means nothing to edit. */
    LaneCurve* curve = nullptr;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static constexpr float margin = 10.0f;
    static constexpr float hitRadius = 10.0f;
    static constexpr float minimumGap = 0.005f;

private:
    float positionToX (float t) const;
    float valueToY (float v) const;
    float xToPosition (float x) const;
    float yToValue (float y) const;

    int pointAt (const std::vector<CurvePoint>& points, juce::Point<float> position) const;
    int segmentAt (const std::vector<CurvePoint>& points, float x) const;
    void commitPoints (std::vector<CurvePoint> points);

    int dragIndex = -1;
    int bendSegment = -1;
    int hoverIndex = -1;
    float bendStartCurvature = 0.0f;
    float bendStartY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditorComponent)
};
} // namespace vellicor
