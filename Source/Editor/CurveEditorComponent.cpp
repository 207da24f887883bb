/*
 * Maps a lane curve's normalized points onto the component's inset area and turns mouse gestures
 * into edited copies of those points. Each handler reads the points from the curve, changes its
 * copy and passes it to commitPoints, which stores it, repaints and fires onChange. The press
 * decides the gesture: on a handle it sets dragIndex, or deletes the handle with Alt or the right
 * button; between handles it sets bendSegment and records the starting curvature and y. mouseDrag
 * then acts on whichever is set, and mouseUp clears both.
 */
#include "Editor/CurveEditorComponent.h"

#include "Editor/JucePort.h"

#include <algorithm>

namespace vellicor
{
namespace
{
constexpr juce::uint32 backgroundColour = 0xFF1E222A;
constexpr juce::uint32 gridColour = 0x14FFFFFF;
constexpr juce::uint32 labelColour = 0x59FFFFFF;
constexpr juce::uint32 fillColour = 0x2658A6FF;
constexpr juce::uint32 strokeColour = 0xFF58A6FF;
constexpr juce::uint32 handleColour = 0xFFC9D1D9;
constexpr juce::uint32 activeHandleColour = 0xFFFFFFFF;

// Index 0 and the last index are the ends; a curve with one point has that point as both.
bool isEndPoint (int index, size_t count)
{
    return index == 0 || index == (int)count - 1;
}
} // namespace

CurveEditorComponent::CurveEditorComponent() = default;

CurveEditorComponent::~CurveEditorComponent() = default;

float CurveEditorComponent::positionToX (float t) const
{
    // t in 0..1 spans the width less the margin on each side: t = 0.5 on a 220-pixel-wide
    // component gives 10 + 0.5 * 200 = 110.
    return margin + t * ((float)getWidth() - 2.0f * margin);
}

float CurveEditorComponent::valueToY (float v) const
{
    // Inverted so that a value of 1 lands at the top, at y = margin, and 0 at the bottom.
    return margin + (1.0f - v) * ((float)getHeight() - 2.0f * margin);
}

float CurveEditorComponent::xToPosition (float x) const
{
    // The divisor is held at 1 or more, so a component narrower than twice the margin never
    // divides by zero or a negative; the result is clamped to 0..1.
    return juce::jlimit (0.0f, 1.0f, (x - margin) / std::max ((float)getWidth() - 2.0f * margin, 1.0f));
}

float CurveEditorComponent::yToValue (float y) const
{
    return juce::jlimit (0.0f, 1.0f, 1.0f - (y - margin) / std::max ((float)getHeight() - 2.0f * margin, 1.0f));
}

// Returns the first point within hitRadius, so where handles overlap the lower index wins; -1 when
// none is hit.
int CurveEditorComponent::pointAt (const std::vector<CurvePoint>& points, juce::Point<float> position) const
{
    for (size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> centre (positionToX (points[i].position), valueToY (points[i].value));

        if (centre.getDistanceFrom (position) <= hitRadius)
            return (int)i;
    }

    return -1;
}

int CurveEditorComponent::segmentAt (const std::vector<CurvePoint>& points, float x) const
{
    // A position exactly on a shared point matches the segment to its left first; -1 when no
    // segment spans it.
    const auto t = xToPosition (x);

    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].position <= t && t <= points[i + 1].position)
            return (int)i;

    return -1;
}

void CurveEditorComponent::commitPoints (std::vector<CurvePoint> points)
{
    // With no curve the edit is dropped, but the repaint and the callback still run.
    if (curve != nullptr)
        curve->setPoints (std::move (points));

    repaint();

    if (onChange != nullptr)
        onChange();
}

void CurveEditorComponent::mouseMove (const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;

    const auto h = pointAt (curve->getPoints(), e.position);

    // Repaints only when the hovered handle changes, since only the highlight depends on it.
    if (h != hoverIndex)
    {
        hoverIndex = h;
        repaint();
    }

    setMouseCursor (h >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void CurveEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;

    auto points = curve->getPoints();
    const auto i = pointAt (points, e.position);

    if (i >= 0)
    {
        // Alt-click or right-click on a handle deletes it instead of starting a drag.
        if (e.mods.isAltDown() || e.mods.isRightButtonDown())
        {
            // The ends hold the curve's span: they cannot go.
            if (! isEndPoint (i, points.size()))
            {
                points.erase (points.begin() + i);
                commitPoints (std::move (points));
            }

            return;
        }

        dragIndex = i;
        return;
    }

    // A press away from every handle bends the segment under its x; outside all segments
    // bendSegment stays -1 and the drag does nothing.
    bendSegment = segmentAt (points, e.position.x);

    if (bendSegment >= 0)
    {
        bendStartCurvature = points[(size_t)bendSegment].curvature;
        bendStartY = e.position.y;
    }
}

void CurveEditorComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;

    auto points = curve->getPoints();
    const auto n = (int)points.size();

    // Indices from the press may no longer fit when the curve was replaced meanwhile.
    if (dragIndex >= 0 && dragIndex < n)
    {
        const auto d = (size_t)dragIndex;
        points[d].value = yToValue (e.position.y);

        // End points move only vertically. Inner points are clamped between their neighbours with
        // minimumGap on each side, so the order is kept: neighbours at 0.3 and 0.5 with the mouse
        // at 0.6 give 0.495.
        if (! isEndPoint (dragIndex, points.size()))
        {
            const auto t = xToPosition (e.position.x);
            const auto lo = points[d - 1].position + minimumGap;
            const auto hi = points[d + 1].position - minimumGap;
            // When the neighbours are closer than two gaps, lo exceeds hi and lo wins.
            points[d].position = lo > t ? lo : std::min (hi, t);
        }

        commitPoints (std::move (points));
        return;
    }

    if (bendSegment >= 0 && bendSegment + 1 < n)
    {
        const auto s = (size_t)bendSegment;
        // An upward drag raises the curvature on a rising segment and lowers it on a falling one.
        const auto dir = points[s + 1].value >= points[s].value ? 1.0f : -1.0f;
        // Measured from the press, not from the last event, so the change is absolute. On a
        // 200-pixel-high component, moving 40 pixels up on a rising segment adds 40 / 80 = 0.5.
        const auto change = (bendStartY - e.position.y) / (std::max ((float)getHeight(), 1.0f) * 0.4f) * dir;
        points[s].curvature = juce::jlimit (-1.0f, 1.0f, bendStartCurvature + change);
        commitPoints (std::move (points));
    }
}

void CurveEditorComponent::mouseUp (const juce::MouseEvent&)
{
    // mouseDown sets at most one of the two, so both are cleared here; otherwise a later gesture
    // could find an index left from this one.
    dragIndex = -1;
    bendSegment = -1;
}

void CurveEditorComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (curve == nullptr)
        return;

    auto points = curve->getPoints();
    const auto i = pointAt (points, e.position);

    // A double-click on empty space appends a point there with curvature 0; on an inner handle it
    // deletes that handle; on an end it does nothing.
    if (i < 0)
    {
        points.push_back ({ xToPosition (e.position.x), yToValue (e.position.y), 0.0f });
        commitPoints (std::move (points));
    }
    else if (! isEndPoint (i, points.size()))
    {
        points.erase (points.begin() + i);
        commitPoints (std::move (points));
    }
}

void CurveEditorComponent::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    g.setColour (juce::Colour (gridColour));

    for (const auto q : { 0.25f, 0.5f, 0.75f })
    {
        // Grid lines are skipped when the component is too small for the inset area to have any
        // extent.
        if (w - margin > margin)
            g.drawHorizontalLine ((int)valueToY (q), margin, w - margin);

        if (h - margin > margin)
            g.drawVerticalLine ((int)positionToX (q), margin, h - margin);
    }

    g.setColour (juce::Colour (labelColour));
    g.setFont (jucePort::font (11.0f));
    g.drawText ("note start", juce::Rectangle<float> (4.0f, h - 16.0f, 70.0f, 14.0f), juce::Justification::left, true);
    g.drawText ("note end", juce::Rectangle<float> (w - 74.0f, h - 16.0f, 70.0f, 14.0f), juce::Justification::right,
                true);

    if (curve == nullptr)
        return;

    const auto points = curve->getPoints();

    // The live curve, once per pixel column, so the drawing shows what the engines will play.
    const auto n = std::max (getWidth(), 2);
    juce::Path path;
    path.startNewSubPath (positionToX (0.0f), valueToY (curve->evaluate (0.0f)));

    for (int k = 1; k <= n; ++k)
    {
        // k runs up to n, so the last sample lands exactly on t = 1.
        const auto t = (float)k / (float)n;
        path.lineTo (positionToX (t), valueToY (curve->evaluate (t)));
    }

    // The fill copies the stroke's path and closes it down to the bottom corners of the inset
    // area, shading the area under the curve.
    auto fill = path;
    fill.lineTo (w - margin, h - margin);
    fill.lineTo (margin, h - margin);
    fill.closeSubPath();
    g.setColour (juce::Colour (fillColour));
    g.fillPath (fill);

    g.setColour (juce::Colour (strokeColour));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto x = positionToX (points[i].position);
        const auto y = valueToY (points[i].value);
        const auto active = (int)i == hoverIndex || (int)i == dragIndex;
        g.setColour (juce::Colour (active ? activeHandleColour : handleColour));
        g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);

        // The ends get a hollow centre punched in the background colour, which marks them as the
        // points that cannot be moved sideways or deleted.
        if (isEndPoint ((int)i, points.size()))
        {
            g.setColour (juce::Colour (backgroundColour));
            g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);
        }
    }
}
} // namespace vellicor
