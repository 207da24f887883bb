#pragma once

#include "LaneCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** One lane of a slot engine. */
struct LaneState
{
    std::atomic<bool> enabled { false };
    std::atomic<int> target { 1 };
    std::atomic<int> mode { 0 };
    std::atomic<int> minValue { 0 };
    std::atomic<int> maxValue { 127 };
    std::atomic<int> glideMs { 30 };
    std::atomic<int> variation { 0 };

    LaneCurve ownCurve;
    LaneCurve* curve = &ownCurve;
};

/** Phrase settings and envelope of one slot engine. */
struct PhraseState
{
    std::atomic<bool> enabled { false };
    std::atomic<int> controller { 1 };
    std::atomic<int> gapMs { 100 };
    std::atomic<int> silenceMs { 1000 };
    std::atomic<int> octavePercent { 25 };
    std::atomic<int> lowNote { 12 };
    std::atomic<int> variationPercent { 0 };
    std::atomic<int> depthController { -1 };
    std::atomic<int> depthScale { 100 };
    std::atomic<int> rateController { -1 };
    std::atomic<int> rateScale { 100 };
    int slotIndex = 0;
};

/** Turns the host's MIDI into the humanized stream of one rack slot. */
class SlotEngine
{
public:
    explicit SlotEngine (int queueCapacity);

    void reset();

    std::array<LaneState, 8> lanes;
    PhraseState phrase;
    std::atomic<int> timingVarMs { 0 };
    int slotIndex = 0;

    std::int64_t clock = 0;
    std::int64_t windowSamples = 1;
    std::int64_t thresholdSamples = 1;
    double sampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE (SlotEngine)
};
