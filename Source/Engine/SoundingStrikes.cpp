#include "SoundingStrikes.h"

namespace vellicor
{
namespace
{
/** Whether note id a came in before b. Ids count up with wrap-around, so this holds for ids given out
    less than 2^31 notes apart. */
bool cameInBefore (std::int32_t a, std::int32_t b)
{
    return (std::int32_t) ((std::uint32_t)a - (std::uint32_t)b) < 0;
}
} // namespace

void SoundingStrikes::reset()
{
    for (auto& channel : strikes)
        channel.fill ({});
}

SoundingStrikes::Dispatched SoundingStrikes::noteOnDispatched (int channelIndex, int note, std::int32_t noteId)
{
    auto& s = strikes[(size_t)channelIndex][(size_t)note];

    if (s.latest != 0 && cameInBefore (noteId, s.latest))
        return { 0, true };

    const auto ended = s.sounding;
    s.latest = noteId;
    s.sounding = noteId;
    return { ended, false };
}

void SoundingStrikes::noteOffDispatched (int channelIndex, int note, std::int32_t noteId)
{
    auto& s = strikes[(size_t)channelIndex][(size_t)note];

    if (noteId != 0 && s.sounding == noteId)
        s.sounding = 0;
}
} // namespace vellicor
