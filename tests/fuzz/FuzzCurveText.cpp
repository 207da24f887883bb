// The lane curve text reader on any text: every point it reads is finite, the curve it gives
// evaluates to finite values, and its text reads back as the same text.
#include "Common/UntrustedXml.h"
#include "FuzzCheck.h"
#include "Processor/VellicorHostProcessor.h"

#include <cmath>
#include <cstdint>

using namespace vellicor;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Text reaches this reader only from a parsed state or a host's or editor's string: valid UTF-8.
    if (! isWellFormedUtf8 (reinterpret_cast<const char*> (data), (int)size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int)size);
    auto points = VellicorHostProcessor::curveFromText (text);

    for (const auto& p : points)
        VH_FUZZ_CHECK (std::isfinite (p.position) && std::isfinite (p.value) && std::isfinite (p.curvature),
                       "a curve number read as not finite");

    if (points.size() < 2)
        return 0;

    LaneCurve curve;
    curve.setPoints (std::move (points));

    for (int i = 0; i <= 16; ++i)
        VH_FUZZ_CHECK (std::isfinite (curve.evaluate ((float)i / 16.0f)), "the curve evaluates to a non-finite value");

    const auto written = VellicorHostProcessor::curveToText (curve.getPoints());
    LaneCurve reread;
    reread.setPoints (VellicorHostProcessor::curveFromText (written));
    VH_FUZZ_CHECK (VellicorHostProcessor::curveToText (reread.getPoints()) == written,
                   "a written curve reads back as another curve");
    return 0;
}
