#pragma once

#include "BlockOutput.h"
#include "Common/MidiBytes.h"
#include "DelayedEvent.h"
#include "EngineSettings.h"
#include "EventQueue.h"
#include "HashNoise.h"
#include "LaneShaper.h"
#include "NoteSchedule.h"
#include "PhraseState.h"
#include "SoundingStrikes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vellicor
{
/** Turns the host's MIDI into the humanized stream of one rack slot.

    Every event but system exclusive waits in a time-ordered look-ahead queue and is written into the
    slot's buffer in the block that contains its due time, so a note's length is known before it plays
    and other slots can play a note earlier or later than slot 0 without ever being late. Over a long
    note the eight lanes draw their curves onto their controllers or pitch bend, and the phrase
    envelope shapes the player's dynamics controller. Times are samples on the engine's own clock,
    which counts from the last reset.

    Owned by the audio thread: block processing hands it its settings, then schedules and runs it;
    prepare, which the host never calls while blocks are processed, sets the rate and resets it. It
    never allocates there: the queue and all tables are sized at construction. The lane curves are the
    only state it shares, each behind its own lock.
*/
class SlotEngine
{
public:
    /** Phrase ticks come this many samples apart, like lane ticks. */
    static constexpr int tickInterval = LaneShaper::tickInterval;

    explicit SlotEngine (int queueCapacity);

    /** The slot this engine plays: 0 is the reference slot, which never gets an ensemble offset. */
    void setSlotIndex (int index);
    int getSlotIndex() const { return slotIndex; }

    /** Points lane laneIndex at the shared curve it draws. */
    void setLaneCurve (int laneIndex, LaneCurve* curve) { lanes.setCurve (laneIndex, curve); }
    const LaneCurve* getLaneCurve (int laneIndex) const { return lanes.lane (laneIndex).getCurve(); }

    /** Set by prepare alone. */
    void setSampleRate (double newSampleRate);
    double getSampleRate() const { return sampleRate; }

    /** The copies of the parameters, handed over at the start of every block: a new window applies to
        the events scheduled from then on, a new threshold to the notes dispatched from then on. */
    void setSettings (const EngineSettings& settings);
    EngineSettings getSettings() const;

    /** Back to time 0 with an empty queue, no sounding notes and note ids from 1; the settings, the
        sample rate, the slot index and the curves stay. */
    void reset();

    /** Schedules one host event of the current block. System exclusive goes into out at once. */
    void enqueue (const juce::MidiMessageMetadata& event, juce::MidiBuffer& out);

    /** Writes every queued event, lane tick and phrase tick due before the end of a block of numSamples
        into out, then advances the clock to the block's end. */
    void runUntil (int numSamples, juce::MidiBuffer& out);

    /** The engine time of the current block's first sample. */
    std::int64_t getClock() const { return clock; }
    int getNumQueued() const { return queue.size(); }
    int getQueueCapacity() const { return queue.capacity(); }

private:
    friend struct SlotEngineTestAccess;

    std::int32_t takeNoteId();
    void append (BlockOutput& out, MidiBytes message, std::int64_t inputTime, std::int64_t due, std::int32_t noteId,
                 int position, HeldNote* heldNoteOn);
    void dispatch (BlockOutput& out, const DelayedEvent& entry, int offset);
    void dispatchNoteOn (BlockOutput& out, const DelayedEvent& entry, int offset);
    void dispatchNoteOff (BlockOutput& out, const DelayedEvent& entry, int offset);
    /** A dispatched note-on at or above the keyswitch threshold updates the phrase envelope. */
    void detectPhrase (BlockOutput& out, const DelayedEvent& noteOn, int offset);
    /** Whether a phrase note starts after due and no later than latestStart. */
    bool phraseContinuesAfter (std::int64_t due, std::int64_t latestStart) const;

    std::int64_t windowSamples = 1;
    std::int64_t thresholdSamples = 1;
    int timingVarMs = 0;
    int slotIndex = 0;
    double sampleRate = 44100.0;

    EventQueue queue;
    NoteSchedule schedule;
    SoundingStrikes strikes;
    PhraseState phrase;
    LaneShaper lanes;

    std::int64_t phraseTickTime = 0;
    std::int32_t nextNoteId = 1;
    std::int64_t clock = 0;

    JUCE_DECLARE_NON_COPYABLE (SlotEngine)
};
} // namespace vellicor
