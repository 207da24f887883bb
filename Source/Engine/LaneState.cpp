/*
 * Computes one lane's values: its curve scaled into the lane's range, a glide in at a long note's
 * start, a blend towards the next long note's start value, and a glide back to the player's value
 * after the note. startNote takes glideFrom from the last output and builds the note's jittered
 * snapshot of the curve. laneValueAt draws the snapshot when it holds at least two points,
 * otherwise the shared curve. A single glideFrom serves both the glide in (timed from the note
 * start) and the glide back (timed from glideStart), with -1 meaning no glide.
 */
#include "LaneState.h"

#include "HashNoise.h"
#include "PhraseState.h"
#include "Rounding.h"

#include <algorithm>

namespace vellicor
{
namespace
{
// These mix note id, slot, lane and point index into the hashes fed to noiseFromHash.
constexpr std::uint32_t jitterSeedMultiplier = 0x9E3779B9u;
constexpr std::uint32_t jitterPointMultiplier = 0x0BD794D6u;
constexpr std::uint32_t jitterPositionOffset = 0x85EBCA6Bu;
} // namespace

void LaneState::setSettings (const LaneSettings& newSettings, double sampleRate)
{
    settings = newSettings;
    glideSamples = millisecondsToSamples (settings.glideMs, sampleRate);
}

void LaneState::resetRuntime()
{
    lastOutput = -1;
    // Full scale, so Scale mode multiplies by 1 until the player sends a value.
    lastInput = 127;
    inputChannel = 1;
    hasInput = false;
    glideFrom = -1;
    glideStart = 0;
    snapshotCount = 0;
}

int LaneState::laneValueAt (float progress) const
{
    const auto c =
        snapshotCount >= 2 ? evaluateCurve (snapshot.data(), snapshotCount, progress) : curve->evaluate (progress);
    const auto minValue = (float)settings.minValue;
    // Example: minimum 20, maximum 100, curve 0.5 gives 60.
    auto x = minValue + ((float)settings.maxValue - minValue) * c;

    // The double constants make these products double, rounded to float where they are stored or rounded.
    if (isPitchBend())
        return clampPitchBend (roundHalfAway ((float)((double)x * 129.0)));

    // Example: 60 with the player at 64 gives 60 × 64 / 127 ≈ 30.24, which rounds to 30.
    if (isScaleMode())
        x = (float)((double)x * ((double)(float)lastInput / 127.0));

    return clampController (roundHalfAway (x));
}

int LaneState::phraseScaled (int v, std::int64_t time, const PhraseState& phrase) const
{
    return phrase.shapes (settings.target) ? phrase.scaled (v, time) : v;
}

int LaneState::laneValueWithGlide (float progress, std::int64_t time, std::int64_t noteStart, const PhraseState& phrase)
{
    const auto v = phraseScaled (laneValueAt (progress), time, phrase);

    if (glideFrom < 0)
        return v;

    // Without a glide time the fraction is 1 at once and the glide in ends on the first call.
    const auto frac =
        glideSamples < 1 ? 1.0f : juce::jlimit (0.0f, 1.0f, (float)(time - noteStart) / (float)glideSamples);

    // Example: glideFrom 20, value 100, fraction 0.25 gives 40.
    if (frac < 1.0f)
        return (int)roundHalfAway ((float)(v - glideFrom) * frac + (float)glideFrom);

    // Once complete, the glide in is cleared, so later calls skip the blend and hasGlideBack reads
    // false.
    glideFrom = -1;
    return v;
}

void LaneState::startNote (std::uint32_t noteId, int slotIndex, int laneIndex)
{
    glideFrom = lastOutput;
    lastOutput = -1;
    takeSnapshot (noteId, slotIndex, laneIndex);
}

void LaneState::takeSnapshot (std::uint32_t noteId, int slotIndex, int laneIndex)
{
    snapshotCount = 0;
    const auto variation = settings.variation;

    // With no variation, the snapshot stays empty and the shared curve is drawn.
    if (variation <= 0)
        return;

    const auto n = curve->copyPoints (snapshot.data(), maxSnapshotPoints);

    if (n < 2)
        return;

    // The inner points move per slot, lane and note, the same on every render; the ends stay put.
    const auto seed = noteId * 8u + (std::uint32_t)slotIndex * jitterSeedMultiplier + (std::uint32_t)laneIndex;
    // Example: variation 50 gives 0.5, so a point's value moves by 0.05 and its position by 0.04
    // times its noise.
    const auto amount = variation * 0.01; // double, as are the sums below until they are stored

    for (int i = 1; i < n - 1; ++i)
    {
        const auto h = (std::uint32_t)i * jitterPointMultiplier + seed * jitterSeedMultiplier;
        auto& p = snapshot[(size_t)i];
        p.value = (float)(p.value + noiseFromHash (h) * amount * 0.1);
        p.position = (float)(p.position + noiseFromHash (h + jitterPositionOffset) * amount * 0.08);
    }

    // Jittered points keep their order, a little apart.
    for (int i = 1; i < n - 1; ++i)
    {
        // Each inner position is kept at least 0.001 past the one before it. Example: 0.4 followed
        // by a jittered 0.3995 becomes 0.401.
        const auto previous = (double)snapshot[(size_t)(i - 1)].position;
        auto& position = snapshot[(size_t)i].position;

        if (previous + 0.001 > position)
            position = (float)(previous + 0.001);
        else
            position = (float)std::min (0.999, (double)position);
    }

    // The count is set only at the end, so every early return leaves the shared curve in use.
    snapshotCount = n;
}

int LaneState::shapedValue (float progress, std::int64_t time, std::int64_t noteStart, std::int64_t nextNoteDue,
                            const PhraseState& phrase)
{
    auto v = laneValueWithGlide (progress, time, noteStart, phrase);

    // Legato into the next long note: head for the value it starts with.
    if (nextNoteDue >= 0 && glideSamples > 0)
    {
        const auto remaining = nextNoteDue - time;

        // Example: glide 1000 samples, 250 left, weight 0.75; a value of 80 heading for 20 becomes
        // 35.
        if (remaining <= glideSamples)
        {
            const auto s = phraseScaled (laneValueAt (0.0f), time, phrase);
            const auto w = 1.0f - (float)remaining / (float)glideSamples;
            v = (int)roundHalfAway ((float)(s - v) * w + (float)v);
        }
    }

    return v;
}

void LaneState::recordInput (int value, int channel)
{
    lastInput = value;
    hasInput = true;
    inputChannel = channel;
}

bool LaneState::startGlide (std::int64_t time)
{
    // A controller lane has no goal until the player has sent a value; pitch bend can always glide
    // back to the centre.
    if (glideSamples < 1 || lastOutput < 0 || ! (hasInput || isPitchBend()))
        return false;

    glideFrom = lastOutput;
    glideStart = time;
    return true;
}

int LaneState::glideBackValue (std::int64_t time, const PhraseState& phrase) const
{
    // A glide set going at another length may have been shortened to nothing since.
    const auto glide = std::max<std::int64_t> (1, glideSamples);
    const auto frac = juce::jlimit (0.0f, 1.0f, (float)(time - glideStart) / (float)glide);
    const auto goal = phraseScaled (hasInput ? lastInput : pitchBendCentre, time, phrase);
    return (int)roundHalfAway ((float)(goal - glideFrom) * frac + (float)glideFrom);
}
} // namespace vellicor
