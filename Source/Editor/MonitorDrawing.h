#pragma once

#include "Editor/MonitorPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vellicor
{
/** How the Monitor tab draws its histories: the lanes, one per monitored controller, with the host's
    values as a dashed step line and the slot's as a solid one, and the notes pane below them. Lanes and
    notes share one time axis that ends at the displayed time. Plain functions of what they are given,
    called on the message thread by MonitorPanel::paint. */
namespace monitorDrawing
{
using ControllerPoints = std::deque<MonitorPanel::ControllerPoint>;

/** A lane's colour by its position in the lane list, modulo 9. */
juce::Colour laneColour (size_t position);

/** Where the lanes and the notes box go in a panel of the given bounds. */
struct Areas
{
    juce::Rectangle<int> lanes;
    juce::Rectangle<int> notes;
};

Areas areasFor (juce::Rectangle<int> panelBounds);

/** The displayed window [windowStart, windowEnd] and its scale. */
struct TimeAxis
{
    std::int64_t windowStart = 0;
    std::int64_t windowEnd = 0;
    double samplesPerPixel = 1.0;

    /** A time's x in a box whose inner rectangle starts at innerLeft (not limited to the box). */
    float xOf (float innerLeft, std::int64_t time) const;
};

/** The window ends at now; contentWidth is the boxes' width, which sets the scale. */
TimeAxis timeAxis (std::int64_t now, double windowSeconds, double sampleRate, int contentWidth);

/** A box reduced by 1 on every side, as floats. */
juce::Rectangle<float> innerOf (juce::Rectangle<int> box);

/** The step line of one point queue on a lane's inner rectangle: a run at each value up to the next
    point's time, then a step; it starts at the left edge with the last value before the window (or the
    first inside it) and holds the newest value up to the right edge. Empty for an empty queue. Points
    within one pixel of a step share it: it visits their lowest and highest value and ends at the last,
    so a dense history costs a few segments per pixel. */
juce::Path buildStepPath (juce::Rectangle<float> inner, std::int64_t windowStart, double samplesPerPixel,
                          const ControllerPoints& points);

/** Every lane in its row of the lanes area, or the message that none is monitored. scratch is working
    space the caller keeps between paints, so drawing allocates nothing once it has grown. */
void drawLanes (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<MonitorPanel::MonitorLane>& lanes,
                const std::map<int, MonitorPanel::ControllerHistory>& histories, const TimeAxis& axis,
                std::vector<float>& scratch);

/** One lane: its box, grid, input and output lines, swatch, label and the newest output value. The
    lines are the step lines of buildStepPath filled column by column, not stroked outlines. */
void drawLane (juce::Graphics& g, juce::Rectangle<int> box, const MonitorPanel::ControllerHistory& history,
               const juce::String& label, juce::Colour colour, const TimeAxis& axis, std::vector<float>& scratch);

/** The pitch range the notes pane shows, at least 12 semitones wide. */
struct PitchRange
{
    int lo = 0;
    int hi = 12;
};

/** Whether a span is drawn: at or above the keyswitch threshold, begun before windowEnd and still
    sounding after windowStart. */
bool isVisible (const MonitorPanel::NoteSpan& span, int threshold, const TimeAxis& axis);

/** The range of the visible spans, widened to at least 12 semitones; none when no span is visible. */
std::optional<PitchRange> visibleRange (const std::vector<MonitorPanel::NoteSpan>& spans, int threshold,
                                        const TimeAxis& axis);

/** A note's height in the pitch area [top, top + height]: lo on the bottom line, hi on the top line. */
float pitchToY (int note, PitchRange range, float top, float height);

/** The notes box: caption, then every visible span as a bar with start and end ticks. Spans below
    threshold (keyswitches) are left out and do not widen the range. */
void drawNotes (juce::Graphics& g, juce::Rectangle<int> box, const std::vector<MonitorPanel::NoteSpan>& spans,
                int threshold, const TimeAxis& axis);
} // namespace monitorDrawing
} // namespace vellicor
