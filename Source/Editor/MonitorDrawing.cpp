#include "Editor/MonitorDrawing.h"

#include "Editor/JucePort.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace vellicor::monitorDrawing
{
namespace
{
constexpr std::array<juce::uint32, 9> laneColours { 0xFF58A6FF, 0xFF3FB950, 0xFFD29922, 0xFFDB61A2, 0xFF39C5CF,
                                                    0xFFA371F7, 0xFFF85149, 0xFFE3B341, 0xFF8DDB8C };

constexpr juce::uint32 boxColour = 0xFF1E222A;
constexpr juce::uint32 captionColour = 0xBFFFFFFF;
constexpr juce::uint32 gridColour = 0x0DFFFFFF;
constexpr juce::uint32 emptyMessageColour = 0x66FFFFFF;
constexpr juce::uint32 noteBarColour = 0x8CC9D1D9;
constexpr juce::uint32 noteStartColour = 0xFF3FB950;
constexpr juce::uint32 noteEndColour = 0xCCF85149;
constexpr juce::uint8 inputAlpha = 0x59;
constexpr juce::uint8 valueAlpha = 0xE6;

constexpr int margin = 12;
constexpr int controlRowAndGap = 36;
constexpr int notesBoxHeight = 88;
constexpr int notesGap = 8;
constexpr int laneInset = 3;
constexpr int minimumPitchSpan = 12;

const char* const noLanesMessage = "No CC monitored - enable a lane in Notes or the phrase shaping in Phrase.";

float yOfValue (juce::Rectangle<float> inner, int value)
{
    return inner.getY() + inner.getHeight() - (float)value / 127.0f * inner.getHeight();
}
} // namespace

juce::Colour laneColour (size_t position)
{
    return juce::Colour (laneColours[position % laneColours.size()]);
}

Areas areasFor (juce::Rectangle<int> panelBounds)
{
    auto content = panelBounds.reduced (margin);
    content.removeFromTop (controlRowAndGap);
    Areas areas;
    areas.notes = content.removeFromBottom (notesBoxHeight);
    content.removeFromBottom (notesGap);
    areas.lanes = content;
    return areas;
}

float TimeAxis::xOf (float innerLeft, std::int64_t time) const
{
    return (float)((double)innerLeft + (double)(time - windowStart) / samplesPerPixel);
}

TimeAxis timeAxis (std::int64_t now, double windowSeconds, double sampleRate, int contentWidth)
{
    const auto windowSamples = std::max<std::int64_t> (1, (std::int64_t) (windowSeconds * sampleRate));
    TimeAxis axis;
    axis.windowStart = now - windowSamples;
    axis.windowEnd = now;
    // The boxes' width, not their inner width, sets the scale: now lands just right of the inner edge.
    axis.samplesPerPixel = (double)windowSamples / (double)std::max (1, contentWidth);
    return axis;
}

juce::Rectangle<float> innerOf (juce::Rectangle<int> box)
{
    return { (float)box.getX() + 1.0f, (float)box.getY() + 1.0f, (float)std::max (box.getWidth() - 2, 0),
             (float)std::max (box.getHeight() - 2, 0) };
}

namespace
{
/** Walks the step line of a point queue as axis-aligned moves, handing each vertex to sink.moveTo and
    sink.lineTo. Only the newest point at or before the window's start and the points after it are
    visited, so a long history costs what the window shows. */
template <typename Sink>
void walkSteps (juce::Rectangle<float> inner, std::int64_t windowStart, double samplesPerPixel,
                const ControllerPoints& points, Sink& sink)
{
    const TimeAxis axis { windowStart, 0, samplesPerPixel };
    bool started = false;
    float currentY = 0.0f;

    // The queue is in time order: the first point inside the window, and the newest one before it.
    const auto first =
        std::upper_bound (points.begin(), points.end(), windowStart,
                          [] (std::int64_t t, const MonitorPanel::ControllerPoint& p) { return t < p.time; });
    const bool hasBefore = first != points.begin();
    const float beforeY = hasBefore ? yOfValue (inner, std::prev (first)->value) : 0.0f;

    const auto moveTo = [&sink, &currentY] (float x, float y)
    {
        sink.moveTo (x, y);
        currentY = y;
    };
    const auto lineTo = [&sink, &currentY] (float x, float y)
    {
        sink.lineTo (x, y);
        currentY = y;
    };

    // Points closer together than a pixel are drawn as one step at the first one's x, which visits the
    // lowest and highest value among them and ends at the last: the same pixels, at a few segments per
    // pixel however dense the history. A step at its own pixel is drawn as a run and a step.
    struct Column
    {
        float x = 0.0f, entryY = 0.0f, lo = 0.0f, hi = 0.0f, lastY = 0.0f;
        int count = 0;
    } column;

    const auto closeColumn = [&]
    {
        if (column.count == 1)
            lineTo (column.x, column.lastY);

        if (column.count <= 1)
        {
            column.count = 0;
            return;
        }

        const auto lo = std::min (column.lo, column.entryY);
        const auto hi = std::max (column.hi, column.entryY);
        const auto to = [&] (float y)
        {
            if (currentY != y)
                lineTo (column.x, y);
        };

        if (column.entryY == lo || column.lastY == hi)
        {
            to (lo);
            to (hi);
        }
        else
        {
            to (hi);
            to (lo);
        }

        to (column.lastY);
        column.count = 0;
    };

    for (auto it = first; it != points.end(); ++it)
    {
        const auto y = yOfValue (inner, it->value);
        const auto x = juce::jlimit (inner.getX(), inner.getRight(), axis.xOf (inner.getX(), it->time));

        if (! started)
        {
            moveTo (inner.getX(), hasBefore ? beforeY : y);
            started = true;
        }

        if (column.count > 0 && x - column.x < 1.0f)
        {
            column.lo = std::min (column.lo, y);
            column.hi = std::max (column.hi, y);
            column.lastY = y;
            ++column.count;
            continue;
        }

        closeColumn();
        lineTo (x, currentY);
        column = { x, currentY, y, y, y, 1 };
    }

    closeColumn();

    if (started)
    {
        lineTo (inner.getRight(), currentY);
    }
    else if (hasBefore)
    {
        moveTo (inner.getX(), beforeY);
        lineTo (inner.getRight(), beforeY);
    }
}

struct PathSink
{
    juce::Path& path;

    void moveTo (float x, float y) { path.startNewSubPath (x, y); }
    void lineTo (float x, float y) { path.lineTo (x, y); }
};

/** Rasterises a step line of the given half width into one vertical extent per pixel column: a run
    widens the columns whose centres it passes, a step the columns its width covers most. The line is
    connected, so each column's share of it is a single extent, and drawing it is one rectangle per
    run of equal columns instead of an outline the edge table has to fill. */
class ColumnSink
{
public:
    ColumnSink (std::vector<float>& buffer, int leftEdge, int columnCount, float half)
        : extents (buffer)
        , left (leftEdge)
        , width (columnCount)
        , halfWidth (half)
    {
        extents.assign ((size_t)std::max (width, 0) * 2, 0.0f);

        for (size_t c = 0; c < extents.size(); c += 2)
        {
            extents[c] = std::numeric_limits<float>::max();
            extents[c + 1] = std::numeric_limits<float>::lowest();
        }
    }

    void moveTo (float x, float y)
    {
        penX = x;
        penY = y;
    }

    void lineTo (float x, float y)
    {
        if (y == penY)
        {
            cover (juce::roundToInt (penX), juce::roundToInt (x), y - halfWidth, y + halfWidth);
        }
        else
        {
            // A step covers the columns under its width, at least one.
            const auto from = juce::roundToInt (x - halfWidth);
            const auto to = std::max (juce::roundToInt (x + halfWidth), from + 1);
            cover (from, to, std::min (y, penY) - halfWidth, std::max (y, penY) + halfWidth);
        }

        penX = x;
        penY = y;
    }

    /** Fills the covered columns, merging neighbours of equal extent; with a dash pattern, only the
        columns in its drawn parts, counted from the left edge. */
    void fill (juce::Graphics& g, int dashStart = 0, int dashOn = 0, int dashOff = 0) const
    {
        const auto period = dashOn + dashOff;
        const auto drawn = [=] (int c)
        { return period == 0 || ((left + c - dashStart) % period + period) % period < dashOn; };

        for (int c = 0; c < width;)
        {
            const auto top = extents[(size_t)c * 2];
            const auto bottom = extents[(size_t)c * 2 + 1];

            if (top > bottom || ! drawn (c))
            {
                ++c;
                continue;
            }

            auto end = c + 1;

            while (end < width && extents[(size_t)end * 2] == top && extents[(size_t)end * 2 + 1] == bottom &&
                   drawn (end))
                ++end;

            g.fillRect (juce::Rectangle<float> ((float)(left + c), top, (float)(end - c), bottom - top));
            c = end;
        }
    }

private:
    void cover (int fromX, int toX, float top, float bottom)
    {
        const auto from = std::max (fromX - left, 0);
        const auto to = std::min (toX - left, width);

        for (auto c = from; c < to; ++c)
        {
            extents[(size_t)c * 2] = std::min (extents[(size_t)c * 2], top);
            extents[(size_t)c * 2 + 1] = std::max (extents[(size_t)c * 2 + 1], bottom);
        }
    }

    std::vector<float>& extents;
    const int left;
    const int width;
    const float halfWidth;
    float penX = 0.0f, penY = 0.0f;
};

void drawStepLine (juce::Graphics& g, juce::Rectangle<int> box, juce::Rectangle<float> inner, const TimeAxis& axis,
                   const ControllerPoints& points, float lineWidth, int dashOn, int dashOff,
                   std::vector<float>& scratch)
{
    if (points.empty())
        return;

    // The stroke may reach the box's border pixels; the caller's clip keeps it inside the box.
    ColumnSink columns (scratch, box.getX(), box.getWidth(), lineWidth * 0.5f);
    walkSteps (inner, axis.windowStart, axis.samplesPerPixel, points, columns);
    columns.fill (g, juce::roundToInt (inner.getX()), dashOn, dashOff);
}
} // namespace

juce::Path buildStepPath (juce::Rectangle<float> inner, std::int64_t windowStart, double samplesPerPixel,
                          const ControllerPoints& points)
{
    juce::Path path;
    PathSink sink { path };
    walkSteps (inner, windowStart, samplesPerPixel, points, sink);
    return path;
}

void drawLanes (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<MonitorPanel::MonitorLane>& lanes,
                const std::map<int, MonitorPanel::ControllerHistory>& histories, const TimeAxis& axis,
                std::vector<float>& scratch)
{
    if (lanes.empty())
    {
        g.setColour (juce::Colour (emptyMessageColour));
        g.setFont (jucePort::font (14.0f));
        g.drawText (noLanesMessage, area, juce::Justification::centred, true);
        return;
    }

    static const MonitorPanel::ControllerHistory noHistory;
    const auto laneHeight = area.getHeight() / (int)lanes.size();

    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const auto row = area.removeFromTop (laneHeight);
        const juce::Rectangle<int> box (row.getX(), row.getY() + laneInset, row.getWidth(),
                                        std::max (row.getHeight() - 2 * laneInset, 0));
        const auto found = histories.find (lanes[i].controller);

        // A lane draws nothing outside its box, so rows too low for their text stay empty.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (box);
        drawLane (g, box, found != histories.end() ? found->second : noHistory, lanes[i].label, laneColour (i), axis,
                  scratch);
    }
}

void drawLane (juce::Graphics& g, juce::Rectangle<int> box, const MonitorPanel::ControllerHistory& history,
               const juce::String& label, juce::Colour colour, const TimeAxis& axis, std::vector<float>& scratch)
{
    g.setColour (juce::Colour (boxColour));
    g.fillRoundedRectangle (box.toFloat(), 4.0f);

    const auto inner = innerOf (box);

    g.setColour (juce::Colour (gridColour));

    for (int q = 1; q <= 3; ++q)
        g.drawHorizontalLine ((int)(inner.getY() + (float)q * inner.getHeight() * 0.25f), inner.getX(),
                              inner.getRight());

    // Input dashed 4 px on, 3 px off along the time axis; output solid and wider, over it.
    g.setColour (colour.withAlpha (inputAlpha));
    drawStepLine (g, box, inner, axis, history.input, 1.2f, 4, 3, scratch);
    g.setColour (colour);
    drawStepLine (g, box, inner, axis, history.output, 2.0f, 0, 0, scratch);

    g.fillRoundedRectangle (inner.getX() + 8.0f, inner.getY() + 7.0f, 8.0f, 8.0f, 2.0f);

    g.setFont (jucePort::font (12.0f));
    g.setColour (juce::Colour (captionColour));
    g.drawText (label, (int)inner.getX() + 22, (int)inner.getY() + 4, 300, 14, juce::Justification::centredLeft, true);

    // The slot's last received value, however old within the history.
    if (! history.output.empty())
    {
        g.setColour (colour.withAlpha (valueAlpha));
        g.drawText (juce::String (history.output.back().value), box.reduced (10, 4), juce::Justification::topRight,
                    true);
    }
}

bool isVisible (const MonitorPanel::NoteSpan& span, int threshold, const TimeAxis& axis)
{
    return (int)span.note >= threshold && span.start < axis.windowEnd && (span.end < 0 || span.end > axis.windowStart);
}

std::optional<PitchRange> visibleRange (const std::vector<MonitorPanel::NoteSpan>& spans, int threshold,
                                        const TimeAxis& axis)
{
    int lo = 128;
    int hi = -1;

    for (const auto& span : spans)
    {
        if (isVisible (span, threshold, axis))
        {
            lo = std::min (lo, (int)span.note);
            hi = std::max (hi, (int)span.note);
        }
    }

    if (hi < 0)
        return std::nullopt;

    while (hi - lo < minimumPitchSpan)
    {
        lo = std::max (lo - 1, 0);
        hi = std::min (hi + 1, 127);
    }

    return PitchRange { lo, hi };
}

float pitchToY (int note, PitchRange range, float top, float height)
{
    return top + height - (float)(note - range.lo) / (float)(range.hi - range.lo) * height;
}

void drawNotes (juce::Graphics& g, juce::Rectangle<int> box, const std::vector<MonitorPanel::NoteSpan>& spans,
                int threshold, const TimeAxis& axis)
{
    g.setColour (juce::Colour (boxColour));
    g.fillRoundedRectangle (box.toFloat(), 4.0f);

    const auto inner = innerOf (box);

    g.setColour (juce::Colour (captionColour));
    g.setFont (jucePort::font (12.0f));
    g.drawText ("Notes", juce::Rectangle<float> (inner.getX() + 8.0f, inner.getY() + 4.0f, 100.0f, 14.0f),
                juce::Justification::centredLeft, true);

    const auto range = visibleRange (spans, threshold, axis);

    if (! range)
        return;

    const auto top = inner.getY() + 8.0f + 12.0f;
    const auto bottom = inner.getY() + 8.0f + std::max (inner.getHeight() - 16.0f, 0.0f);
    const auto pitchHeight = std::max (bottom - top, 0.0f);
    const auto left = inner.getX();
    const auto right = inner.getRight();

    for (const auto& span : spans)
    {
        if (! isVisible (span, threshold, axis))
            continue;

        const auto y = pitchToY (span.note, *range, top, pitchHeight);
        const auto startX = axis.xOf (left, span.start);
        const auto endX = span.end >= 0 ? axis.xOf (left, span.end) : right;
        // The start is limited at both edges: a note begun in the last pixels of time would otherwise
        // be drawn past the box.
        const auto x1 = juce::jlimit (left, right, startX);
        const auto x2 = std::min (endX, right);
        const auto barWidth = std::max (x2 - x1, 2.0f);
        const auto barX = std::max (left, std::min (x1, right - barWidth));

        // A plain bar: at 3 px high rounded ends are not seen, and hundreds of them cost an outline each.
        g.setColour (juce::Colour (noteBarColour));
        g.fillRect (juce::Rectangle<float> (barX, y - 1.5f, barWidth, 3.0f));

        if (startX >= left)
        {
            g.setColour (juce::Colour (noteStartColour));
            g.fillRect (x1 - 1.0f, y - 4.5f, 2.0f, 9.0f);
        }

        if (span.end >= 0 && endX <= right)
        {
            g.setColour (juce::Colour (noteEndColour));
            g.fillRect (x2 - 1.0f, y - 4.5f, 2.0f, 9.0f);
        }
    }
}
} // namespace vellicor::monitorDrawing
