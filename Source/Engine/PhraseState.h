#pragma once

#include <atomic>
#include <cstdint>

namespace vellicor
{
/** Phrase settings and envelope of one slot engine. */
struct PhraseState
{
    /** Lies before any engine time, so the first phrase note after a reset always starts a phrase. */
    static constexpr std::int64_t longAgo = -(std::int64_t (1) << 61);

    // Settings, copied from the parameters at the start of every block.
    std::atomic<bool> enabled { false };
    std::atomic<int> controller { 1 };
    std::atomic<int> gapMs { 100 };
    std::atomic<int> silenceMs { 1000 };
    std::atomic<int> octavePercent { 25 };
    std::atomic<int> lowNote { 12 }; // notes below it are keyswitches
    std::atomic<int> variationPercent { 0 };
    std::atomic<int> depthController { -1 }; // -1 = Off
    std::atomic<int> depthScale { 100 };
    std::atomic<int> rateController { -1 }; // -1 = Off
    std::atomic<int> rateScale { 100 };
    int slotIndex = 0;

    // Runtime state.
    int soundingCount = 0;
    std::int64_t lastNoteEnd = longAgo;
    bool inPhrase = false;
    int referenceNote = 60;
    float startGain = 1.0f;
    float targetGain = 1.0f;
    std::int64_t attackStart = 0;
    std::int64_t attackEnd = 0;
    std::int64_t releaseStart = 0;
    std::int64_t releaseEnd = 0;
    int lastInputValue = -1;
    int inputChannel = 1;
    int lastOutput = -1;
    int lastDepthOutput = -1;
    int lastRateOutput = -1;

    /** Back to the state of a fresh engine; settings and the slot index stay. */
    void resetRuntime()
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
};

/** The phrase envelope's gain at an engine time: the attack ramp of the latest phrase note, then its
    target, or the fade of a phrase's last note. 0 and up; above 1 for notes above the phrase's first. */
float phraseGainAt (const PhraseState& phrase, std::int64_t time);
} // namespace vellicor
