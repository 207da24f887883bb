#include "Editor/MonitorDrawing.h"

#include "Editor/JucePort.h"

#include <algorithm>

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

juce::Path buildStepPath (juce::Rectangle<float> inner, std::int64_t windowStart, double samplesPerPixel,
                          const ControllerPoints& points)
{
    const TimeAxis axis { windowStart, 0, samplesPerPixel };
    juce::Path path;
    bool started = false;
    bool hasBefore = false;
    float beforeY = 0.0f;

    // Points closer together than a pixel are drawn as one step at the first one's x, which visits the
    // lowest and highest value among them and ends at the last: the same pixels, at a few segments per
    // pixel however dense the history. A step at its own pixel is drawn as a run and a step.
    struct Column
    {
        float x = 0.0f, entryY = 0.0f, lo = 0.0f, hi = 0.0f, lastY = 0.0f;
        int count = 0;
    } column;

    const auto closeColumn = [&path, &column]
    {
        if (column.count == 1)
            path.lineTo (column.x, column.lastY);

        if (column.count <= 1)
        {
            column.count = 0;
            return;
        }

        const auto lo = std::min (column.lo, column.entryY);
        const auto hi = std::max (column.hi, column.entryY);
        const auto to = [&path, &column] (float y)
        {
            if (path.getCurrentPosition().y != y)
                path.lineTo (column.x, y);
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

    path.preallocateSpace (3 * std::min<int> ((int)points.size() * 3, 4 * (int)inner.getWidth() + 16) + 12);

    for (const auto& point : points)
    {
        const auto y = yOfValue (inner, point.value);

        if (point.time <= windowStart)
        {
            hasBefore = true;
            beforeY = y;
            continue;
        }

        const auto x = juce::jlimit (inner.getX(), inner.getRight(), axis.xOf (inner.getX(), point.time));

        if (! started)
        {
            path.startNewSubPath (inner.getX(), hasBefore ? beforeY : y);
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
        const auto currentY = path.getCurrentPosition().y;
        path.lineTo (x, currentY);
        column = { x, currentY, y, y, y, 1 };
    }

    closeColumn();

    if (started)
    {
        path.lineTo (inner.getRight(), path.getCurrentPosition().y);
    }
    else if (hasBefore)
    {
        path.startNewSubPath (inner.getX(), beforeY);
        path.lineTo (inner.getRight(), beforeY);
    }

    return path;
}

void drawLanes (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<MonitorPanel::MonitorLane>& lanes,
                const std::map<int, MonitorPanel::ControllerHistory>& histories, const TimeAxis& axis)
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
        drawLane (g, box, found != histories.end() ? found->second : noHistory, lanes[i].label, laneColour (i), axis);
    }
}

void drawLane (juce::Graphics& g, juce::Rectangle<int> box, const MonitorPanel::ControllerHistory& history,
               const juce::String& label, juce::Colour colour, const TimeAxis& axis)
{
    g.setColour (juce::Colour (boxColour));
    g.fillRoundedRectangle (box.toFloat(), 4.0f);

    const auto inner = innerOf (box);

    g.setColour (juce::Colour (gridColour));

    for (int q = 1; q <= 3; ++q)
        g.drawHorizontalLine ((int)(inner.getY() + (float)q * inner.getHeight() * 0.25f), inner.getX(),
                              inner.getRight());

    const auto input = buildStepPath (inner, axis.windowStart, axis.samplesPerPixel, history.input);

    if (! input.isEmpty())
    {
        static constexpr float dashes[] = { 4.0f, 3.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, input, dashes, 2, juce::AffineTransform(), 1.0f);
        g.setColour (colour.withAlpha (inputAlpha));
        g.fillPath (dashed);
    }

    const auto output = buildStepPath (inner, axis.windowStart, axis.samplesPerPixel, history.output);
    g.setColour (colour);
    g.strokePath (output, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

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

        g.setColour (juce::Colour (noteBarColour));
        g.fillRoundedRectangle (barX, y - 1.5f, barWidth, 3.0f, 1.5f);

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
