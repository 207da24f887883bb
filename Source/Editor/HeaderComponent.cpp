/*
 * Paints the editor's header strip from stateless helpers, back to front: the vertical gradient,
 * two waves, the bottom edge line, the logo tile, the titles and the credit line. The layout is
 * worked out from the bounds on every paint: a square logo tile at the left of the inset area, the
 * titles beside it, and the credit right-aligned short of the switch area. Nothing is cached
 * between paints.
 */
#include "Editor/HeaderComponent.h"

#include "Common/Constants.h"
#include "Editor/JucePort.h"

#include <cmath>

namespace vellicor
{
namespace
{
constexpr juce::uint32 accentRgb = 0x58A6FF;

juce::Colour accent (float alpha)
{
    // The opaque bits are forced on before withAlpha, so the alpha comes only from the argument.
    return juce::Colour (accentRgb | 0xFF000000u).withAlpha (alpha);
}

void paintWaves (juce::Graphics& g, float w, float h)
{
    for (int k = 0; k < 2; ++k)
    {
        // The two waves sit a few pixels apart around mid-height, with different phases and
        // opacities, so they do not overlap exactly.
        const auto y0 = k == 0 ? h / 2.0f + 2.0f : h / 2.0f - 4.0f;
        const auto phase = k == 0 ? 0.0f : 1.7f;

        juce::Path wave;
        wave.startNewSubPath (0.0f, y0);

        // x = 0 lies on the starting point itself.
        for (float x = 3.0f; x <= w; x += 3.0f)
            wave.lineTo (x, y0 + std::sin (0.02f * x + phase) * std::sin (0.0035f * x) * 11.0f);

        // Each y is a fast sine multiplied by a slow one, so the amplitude swells and fades across
        // the width and never exceeds 11 pixels from y0.
        g.setColour (accent (k == 0 ? 0.1f : 0.05f));
        g.strokePath (wave, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void paintBottomEdge (juce::Graphics& g, float w, float h)
{
    // The gradient runs left to right with extra stops at a quarter and at 60% of the width, and
    // fills a 1.5-pixel line along the bottom.
    juce::ColourGradient edge (juce::Colour (0x0D58A6FFu), 0.0f, 0.0f, juce::Colour (0x0D58A6FFu), w, 0.0f, false);
    edge.addColour (0.25, juce::Colour (0xBF58A6FFu));
    edge.addColour (0.6, juce::Colour (0x5958A6FFu));
    g.setGradientFill (edge);
    g.fillRect (juce::Rectangle<float> (0.0f, h - 1.5f, w, 1.5f));
}

void paintLogo (juce::Graphics& g, juce::Rectangle<float> tile)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF232B38u), tile.getY(),
                                                       juce::Colour (0xFF181D26u), tile.getBottom()));
    g.fillRoundedRectangle (tile, 8.0f);

    g.setColour (juce::Colour (0x8C58A6FFu));
    g.drawRoundedRectangle (tile.reduced (0.5f), 8.0f, 1.2f);

    // The glyph is a cubic from the inner bottom-left to the top-right, with its control points
    // 15% of the width either side of the centre.
    const auto inner = tile.reduced (8.0f);
    const auto iw = inner.getWidth();
    const auto cx = inner.getCentreX();

    juce::Path glyph;
    glyph.startNewSubPath (inner.getBottomLeft());
    glyph.cubicTo (cx + 0.15f * iw, inner.getBottom(), cx - 0.15f * iw, inner.getY(), inner.getRight(), inner.getY());

    // The glyph is stroked twice, a wide translucent pass under a narrow solid one, to give it a
    // glow.
    const juce::PathStrokeType glow (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType line (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colour (0x4C58A6FFu));
    g.strokePath (glyph, glow);
    g.setColour (juce::Colour (0xFF58A6FFu));
    g.strokePath (glyph, line);

    g.setColour (juce::Colour (0xFFC9D1D9u));

    // Dots of 5 pixels mark both ends of the glyph.
    for (const auto end : { inner.getBottomLeft(), inner.getTopRight() })
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (end));
}

void paintTitles (juce::Graphics& g, juce::Rectangle<int> column)
{
    // The top 24 pixels take the two-coloured title, drawn as one attributed string so the two
    // words run on without a gap; the subtitle gets the rest of the column.
    const auto titleArea = column.removeFromTop (24);

    juce::AttributedString title;
    title.append ("Vellicor", jucePort::font (21.0f, juce::Font::bold), juce::Colour (0xFFF0F4F8u));
    title.append ("Host", jucePort::font (21.0f, juce::Font::bold), juce::Colour (0xFF58A6FFu));
    title.setJustification (juce::Justification::topLeft);
    title.setWordWrap (juce::AttributedString::byWord);
    title.draw (g, titleArea.toFloat());

    g.setColour (juce::Colour (0x66FFFFFFu));
    g.setFont (jucePort::font (11.0f));
    g.drawText ("Expressive MIDI humanization", column, juce::Justification::topLeft, true);
}

juce::String creditText()
{
    // The version, then the vendor, separated by a middle dot with two spaces on each side.
    return "v" + juce::String (versionString) + "  " + jucePort::middleDot() + "  " + vendorName;
}
} // namespace

HeaderComponent::HeaderComponent()
{
    setOpaque (true);
}

void HeaderComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto w = (float)bounds.getWidth();
    const auto h = (float)bounds.getHeight();

    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xFF1C2230u), 0.0f, juce::Colour (0xFF14171Cu), h));
    g.fillAll();

    paintWaves (g, w, h);
    paintBottomEdge (g, w, h);

    auto content = bounds.reduced (14, 10);
    // The tile is a square as large as the shorter side of the inset area.
    const auto tile = content.removeFromLeft (std::min (content.getWidth(), content.getHeight()));
    paintLogo (g, tile.toFloat());

    content.removeFromLeft (12);
    paintTitles (g, content);

    // The credit uses the full height, inset only at the sides, and stops short of switchAreaWidth
    // so its text does not run under the enable switch.
    auto credit = bounds.reduced (14, 0);
    credit.removeFromRight (switchAreaWidth);
    g.setColour (juce::Colour (0x73FFFFFFu));
    g.setFont (jucePort::font (11.5f));
    g.drawText (creditText(), credit, juce::Justification::centredRight, true);
}
} // namespace vellicor
