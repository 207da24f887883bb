#pragma once

#include "EngineSettings.h"

#include <array>
#include <cstdint>

namespace vellicor
{
/** Phrase shaping of one slot engine: its copy of the phrase parameters and the phrase envelope.

    Phrases are detected in the notes the engine dispatches (at or above the keyswitch threshold): a
    phrase starts after a silence, holds together while the gaps stay short and ends at a note that no
    other note follows closely. Every note ramps the gain towards a target that rises with the note's
    distance above the phrase's first note; the last note fades to silence. The player's phrase
    controller is multiplied by this gain on its way to the slot, and two follower controllers follow
    the shaped value. Audio thread only.
*/
class PhraseState
{
public:
    /** Lies before any engine time, so the first phrase note after a reset always starts a phrase. */
    static constexpr std::int64_t longAgo = -(std::int64_t (1) << 61);

    /** A follower controller value to write after the phrase controller. */
    struct FollowerValue
    {
        int controller;
        int value;
    };

    /** At most the depth follower and then the rate follower. */
    struct Followers
    {
        std::array<FollowerValue, 2> values {};
        int count = 0;
    };

    void setSettings (const PhraseSettings& newSettings) { settings = newSettings; }
    const PhraseSettings& getSettings() const { return settings; }
    void setSlotIndex (int index) { slotIndex = index; }
    int getSlotIndex() const { return slotIndex; }

    /** Back to the state of a fresh engine; the settings and the slot index stay. */
    void resetRuntime();

    bool isOn() const { return settings.enabled; }
    int lowNote() const { return settings.lowNote; }
    bool isPhraseNote (int note) const { return note >= settings.lowNote; }
    bool isPhraseController (int controller) const { return controller == settings.controller; }
    /** Whether values written on this controller are multiplied by the phrase gain. */
    bool shapes (int controller) const { return settings.enabled && controller == settings.controller; }

    /** The envelope's gain at an engine time: the attack ramp of the latest phrase note, then its target,
        or the fade of a phrase's last note. 0 and up; above 1 for notes above the phrase's first. */
    float phraseGainAt (std::int64_t time) const;
    /** v times the gain at time, as the phrase controller is written: 0..127. */
    int scaled (int v, std::int64_t time) const;

    /** The gap that still continues a phrase, in samples. */
    std::int64_t gapSamples (double sampleRate) const;

    /** A dispatched phrase note-on due at due, of the given length (the window when its note-off is not
        known), updates the envelope. continues tells whether a queued phrase note starts after it within
        the gap past its end. */
    void noteOn (std::int64_t due, int note, std::int32_t noteId, std::int64_t length, bool continues,
                 double sampleRate);
    /** A phrase note has ended at time. */
    void noteEnded (std::int64_t time);

    /** The player's phrase controller came in. */
    void recordInput (int value, int channel)
    {
        lastInputValue = value;
        inputChannel = channel;
    }

    int getLastInputValue() const { return lastInputValue; }
    int getInputChannel() const { return inputChannel; }
    int getLastOutput() const { return lastOutput; }
    void setLastOutput (int value) { lastOutput = value; }

    /** The followers to write after the phrase controller was written with value (while phrases are on),
        each only when its value changed; their last values are taken as written. */
    Followers followersFor (int value);

private:
    friend struct SlotEngineTestAccess;

    PhraseSettings settings;
    int slotIndex = 0;

    int soundingCount = 0; // phrase notes dispatched and not yet ended
    std::int64_t lastNoteEnd = longAgo;
    bool inPhrase = false;
    int referenceNote = 60; // the running phrase's first note
    float startGain = 1.0f;
    float targetGain = 1.0f;
    std::int64_t attackStart = 0;
    std::int64_t attackEnd = 0;
    std::int64_t releaseStart = 0;
    std::int64_t releaseEnd = 0; // no release while releaseEnd <= releaseStart
    int lastInputValue = -1;     // -1 until the player sends the phrase controller
    int inputChannel = 1;
    int lastOutput = -1;
    int lastDepthOutput = -1;
    int lastRateOutput = -1;
};
} // namespace vellicor
