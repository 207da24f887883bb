/*
 * Shapes a slot's phrase as a gain over time. Each note-on sets an attack ramp from the current
 * gain to a target gain; inside a phrase, a note that does not continue also gets a release from
 * its midpoint down to 0 at its end. scaled multiplies a controller value by that gain. noteEnded
 * counts sounding notes so that the quiet time before the next note-on can be measured.
 * followersFor derives the depth and rate controller values from the phrase controller's value.
 */
#include "PhraseState.h"

#include "HashNoise.h"
#include "Rounding.h"

#include <algorithm>
#include <cmath>

namespace vellicor
{
void PhraseState::resetRuntime()
{
    soundingCount = 0;
    lastNoteEnd = longAgo;
    inPhrase = false;
    referenceNote = 60;
    startGain = 1.0f;
    targetGain = 1.0f;
    attackStart = 0;
    attackEnd = 0;
    releaseStart = 0;
    releaseEnd = 0;
    lastInputValue = -1;
    inputChannel = 1;
    lastOutput = -1;
    lastDepthOutput = -1;
    lastRateOutput = -1;
}

float PhraseState::phraseGainAt (std::int64_t time) const
{
    // The release wins over the attack. Example: release 1000..2000, target 0.8, time 1500 gives
    // 0.4.
    if (releaseEnd > releaseStart && time >= releaseStart)
    {
        if (time >= releaseEnd)
            return 0.0f;

        return (1.0f - (float)(time - releaseStart) / (float)(releaseEnd - releaseStart)) * targetGain;
    }

    if (time < attackEnd && attackEnd > attackStart)
    {
        if (time <= attackStart)
            return startGain;

        // Example: start 1.0, target 1.5, attack 0..1000, time 500 gives 1.25.
        return startGain + (targetGain - startGain) * (float)(time - attackStart) / (float)(attackEnd - attackStart);
    }

    return targetGain;
}

int PhraseState::scaled (int v, std::int64_t time) const
{
    return clampController (roundHalfAway (phraseGainAt (time) * (float)v));
}

std::int64_t PhraseState::gapSamples (double sampleRate) const
{
    return millisecondsToSamples (settings.gapMs, sampleRate);
}

void PhraseState::noteOn (std::int64_t due, int note, std::int32_t noteId, std::int64_t length, bool continues,
                          double sampleRate)
{
    const auto gap = gapSamples (sampleRate);
    const auto silence = millisecondsToSamples (settings.silenceMs, sampleRate);
    // While any note still sounds the quiet time is 0, so overlapping notes always stay in the
    // phrase.
    const auto quiet = soundingCount <= 0 ? due - lastNoteEnd : 0;
    const auto current = phraseGainAt (due);

    ++soundingCount;
    releaseStart = 0;
    releaseEnd = 0;

    const auto length1 = std::max<std::int64_t> (1, length);
    const auto mid = due + length1 / 2;

    // Example: reference 60, note 72, octavePercent 50 gives a target of 1.5.
    if (inPhrase && quiet <= gap)
    {
        // A float target; the double constants make each expression double until it is stored.
        float target = (float)((float)(note - referenceNote) / 12.0 * ((float)settings.octavePercent * 0.01) + 1.0);
        const auto variation = (float)settings.variationPercent * 0.01;

        // Slot 0 gets no variation; other slots scale the target's distance from 1 by their own
        // per-note noise.
        if (variation > 0 && slotIndex != 0)
            target = (float)((hashNoise ((std::uint32_t)noteId, (std::uint32_t)slotIndex) * variation + 1.0) *
                                 (target - 1.0) +
                             1.0);

        targetGain = std::max (target, 0.0f);
        startGain = current;
        attackEnd = std::max (mid, due + 1);
    }
    else
    {
        targetGain = 1.0f;

        if (quiet < silence)
        {
            // Too long a gap for the phrase, too short for a new one: back to 1 over the note's first half.
            inPhrase = false;
            startGain = current;
            attackEnd = std::max (mid, due + 1);
        }
        else
        {
            // A long enough silence starts a new phrase whose reference is this note, at full gain
            // straight away.
            inPhrase = true;
            referenceNote = note;
            startGain = 1.0f;
            attackEnd = due;
        }
    }

    attackStart = due;

    // A note that continues into another keeps its gain with no release.
    if (inPhrase && ! continues)
    {
        releaseStart = mid;
        releaseEnd = std::max (due + length1, mid + 1);
    }
}

void PhraseState::noteEnded (std::int64_t time)
{
    // The floor at 0 keeps extra note ends from making the count negative.
    soundingCount = std::max (0, soundingCount - 1);

    if (soundingCount == 0)
        lastNoteEnd = time;
}

PhraseState::Followers PhraseState::followersFor (int value)
{
    Followers result;
    const auto controller = settings.controller;

    const auto add = [&] (int follower, int scale, int& lastValue)
    {
        if (follower < 0)
            return;

        const auto f = clampController (roundHalfAway ((float)((float)value * (float)scale * 0.01)));

        // A follower is sent only when its value changes, which keeps repeated phrase values from
        // resending it.
        if (f == lastValue)
            return;

        lastValue = f;
        result.values[(size_t)result.count++] = { follower, f };
    };

    const auto depth = settings.depthController;
    const auto rate = settings.rateController;

    if (depth != controller)
        add (depth, settings.depthScale, lastDepthOutput);

    // A rate controller equal to the depth controller is left out, so one controller never gets
    // two values.
    if (rate != controller && rate != depth)
        add (rate, settings.rateScale, lastRateOutput);

    return result;
}
} // namespace vellicor
