#pragma once

#include <cstdint>

namespace vellicor
{
/** The one hash all randomness comes from: a float in -1..1, both ends included. The same input always
    gives the same value, so a project renders the same every time. */
float hashNoise (std::uint32_t a, std::uint32_t b);

/** The last steps of hashNoise, for callers that mix their own 32-bit hash. */
float noiseFromHash (std::uint32_t h);
} // namespace vellicor
