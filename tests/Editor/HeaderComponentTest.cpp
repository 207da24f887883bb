#include "Editor/HeaderComponent.h"
#include "Editor/EditorRig.h"

#include <gtest/gtest.h>

namespace vellicor
{
namespace
{
using editorrig::colourNear;
using editorrig::mix;
using editorrig::over;

const juce::Colour headerTop (0xFF1C2230u);
const juce::Colour headerBottom (0xFF14171Cu);
const juce::Colour accent (0xFF58A6FFu);

/** The header's background gradient at the centre of pixel row y, in a header h high. */
juce::Colour backgroundAt (int y, int h)
{
    return mix (headerTop, headerBottom, ((float)y + 0.5f) / (float)h);
}

juce::Image paintHeader (int w, int h)
{
    HeaderComponent header;
    header.setSize (w, h);
    return editorrig::snapshot (header);
}

TEST (Header, IsOpaqueAndPaintsItsGradientTopToBottom)
{
    HeaderComponent header;
    EXPECT_TRUE (header.isOpaque());

    const auto image = paintHeader (960, 56);

    // Right of the credit line and the title, above and below both waves (they swing 11 px about
    // y = 30 and y = 24): only the gradient.
    for (const auto y : { 1, 5, 46, 52 })
        for (const auto x : { 870, 950 })
            EXPECT_TRUE (colourNear (image.getPixelAt (x, y), backgroundAt (y, 56), 2)) << x << ", " << y;
}

TEST (Header, BottomEdgeGlowsBlueWhereItsGradientPeaks)
{
    const auto image = paintHeader (960, 56);
    const auto lastRow = backgroundAt (55, 56);

    // The bottom 1.5 px: the last row fully, with the stops 0.05 at the ends, 0.75 at a quarter of
    // the width and 0.35 at 60 %.
    EXPECT_TRUE (colourNear (image.getPixelAt (240, 55), over (lastRow, accent, 0xBF / 255.0f), 4));
    EXPECT_TRUE (colourNear (image.getPixelAt (576, 55), over (lastRow, accent, 0x59 / 255.0f), 4));
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 55), over (lastRow, accent, 0x0D / 255.0f), 4));
    EXPECT_TRUE (colourNear (image.getPixelAt (959, 55), over (lastRow, accent, 0x0D / 255.0f), 4));

    // The row above is covered by half.
    EXPECT_TRUE (
        colourNear (image.getPixelAt (240, 54), over (backgroundAt (54, 56), accent, 0.5f * 0xBF / 255.0f), 6));
    EXPECT_TRUE (colourNear (image.getPixelAt (240, 52), backgroundAt (52, 56), 2));
}

TEST (Header, LogoTileIsASquareOfItsOwnGradient)
{
    const auto image = paintHeader (960, 56);
    const juce::Colour tileTop (0xFF232B38u), tileBottom (0xFF181D26u);

    // The tile is 36 x 36 at (14, 10); below the glyph's lower end and inside the outline.
    for (const auto y : { 40, 43 })
        EXPECT_TRUE (
            colourNear (image.getPixelAt (32, y), mix (tileTop, tileBottom, ((float)y + 0.5f - 10.0f) / 36.0f), 2))
            << y;

    // Left of the tile: the header's own gradient again.
    EXPECT_TRUE (colourNear (image.getPixelAt (6, 43), backgroundAt (43, 56), 2));
}

TEST (Header, SnapshotsAtFullAndNarrowWidths)
{
    for (const auto w : { 960, 240 })
    {
        const auto image = paintHeader (w, 56);
        ASSERT_EQ (image.getWidth(), w);
        editorrig::writeSnapshot (image, "header-" + juce::String (w) + "x56");

        // The bottom edge spans the width at every size.
        EXPECT_TRUE (colourNear (image.getPixelAt (w / 4, 55), over (backgroundAt (55, 56), accent, 0xBF / 255.0f), 4));
    }
}
} // namespace
} // namespace vellicor
