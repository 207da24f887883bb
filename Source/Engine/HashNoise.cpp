/*
 * Combines two inputs into one 32-bit hash, scrambles it with shift-xor and multiply rounds, then
 * scales it to -1..1.
 */
#include "HashNoise.h"

namespace vellicor
{
float noiseFromHash (std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    const auto f = (float)h * 0x1p-32f;
    return f + f - 1.0f;
}

float hashNoise (std::uint32_t a, std::uint32_t b)
{
    return noiseFromHash (b * 0x85EBCA6Bu + a * 0x9E3779B9u);
}
} // namespace vellicor
