#include "SoundingStrikes.h"

namespace vellicor
{
void SoundingStrikes::reset()
{
    for (auto& channel : sounding)
        channel.fill (0);
}

std::int32_t SoundingStrikes::noteOnDispatched (int channelIndex, int note, std::int32_t noteId)
{
    auto& current = sounding[(size_t)channelIndex][(size_t)note];
    const auto ended = current;
    current = noteId;
    return ended;
}

void SoundingStrikes::noteOffDispatched (int channelIndex, int note, std::int32_t noteId)
{
    auto& current = sounding[(size_t)channelIndex][(size_t)note];

    if (noteId != 0 && current == noteId)
        current = 0;
}
} // namespace vellicor
