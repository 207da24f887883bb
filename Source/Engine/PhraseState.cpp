#include "PhraseState.h"

namespace vellicor
{
float phraseGainAt (const PhraseState& phrase, std::int64_t time)
{
    if (phrase.releaseEnd > phrase.releaseStart && time >= phrase.releaseStart)
    {
        if (time >= phrase.releaseEnd)
            return 0.0f;

        return (1.0f - (float)(time - phrase.releaseStart) / (float)(phrase.releaseEnd - phrase.releaseStart)) *
               phrase.targetGain;
    }

    if (time < phrase.attackEnd && phrase.attackEnd > phrase.attackStart)
    {
        if (time <= phrase.attackStart)
            return phrase.startGain;

        return phrase.startGain + (phrase.targetGain - phrase.startGain) * (float)(time - phrase.attackStart) /
                                      (float)(phrase.attackEnd - phrase.attackStart);
    }

    return phrase.targetGain;
}
} // namespace vellicor
