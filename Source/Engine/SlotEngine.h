#pragma once

#include "Common/Constants.h"
#include "Common/MidiBytes.h"
#include "LaneState.h"
#include "PhraseState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vellicor
{
/** The one hash all randomness comes from: a float in -1..1, both ends included. */
float hashNoise (std::uint32_t a, std::uint32_t b);

/** The last steps of hashNoise, for callers that mix their own 32-bit hash. */
float noiseFromHash (std::uint32_t h);

/** One MIDI message waiting in the look-ahead queue. */
struct DelayedEvent
{
    /** The timestamp is the engine time at which the event came in (a double holds it exactly). */
    juce::MidiMessage message;
    std::int64_t due = 0;
    std::int32_t noteId = 0;  // 0 = none
    std::int64_t length = -1; // note-on only: samples to its note-off, -1 until that is scheduled

    std::int64_t inputTime() const { return (std::int64_t)message.getTimeStamp(); }
};

/** One sounding input note of a channel and note number. */
struct HeldNote
{
    std::int32_t noteId = 0; // 0 = empty
    std::int64_t inputTime = 0;
    std::int32_t queueIndex = -1; // the queue's pool record of its note-on; it stays while the queue reorders
    std::int64_t due = 0;         // due time given to its note-on
};

/** Turns the host's MIDI into the humanized stream of one rack slot.

    Every event but system exclusive waits in a time-ordered look-ahead queue and is written into the
    slot's buffer in the block that contains its due time, so a note's length is known before it plays
    and other slots can play a note earlier or later than slot 0 without ever being late. Over a long
    note the eight lanes draw their curves onto their controllers or pitch bend, and the phrase
    envelope shapes the player's dynamics controller. Times are samples on the engine's own clock,
    which counts from the last reset. Runs on the audio thread only and never allocates: the queue and
    all tables are sized at construction.
*/
class SlotEngine
{
public:
    /** Bounds the work of placing one event; an event that would need more waits for its predecessor. */
    static constexpr int maxInsertSwaps = 128;
    /** Lane ticks and phrase ticks come this many samples apart. */
    static constexpr int tickInterval = 256;

    /** A ring of events ordered by due time; the capacity is a power of two.

        The events stay in a fixed pool of records and the ring holds their record numbers, each with a
        copy of its entry's due time, so the ordered insert reads and moves small places in contiguous
        memory instead of messages, and a record keeps its number however the order changes. The ring
        always holds every record number once: the places from head up to tail are the waiting
        entries in due order, the others hold the free records. */
    struct EventQueue
    {
        /** One position of the ring. */
        struct Place
        {
            std::int64_t due = 0;    // the due time of its record's entry, while it waits
            std::int32_t record = 0; // index into pool
        };

        explicit EventQueue (int requestedCapacity);

        /** The entry i places behind the head (0 is the next one due); i must be below count. */
        DelayedEvent& fromHead (int i) { return atPosition ((head + i) & mask); }
        const DelayedEvent& fromHead (int i) const { return atPosition ((head + i) & mask); }

        DelayedEvent& atPosition (int position) { return pool[(size_t)ring[(size_t)position].record]; }
        const DelayedEvent& atPosition (int position) const { return pool[(size_t)ring[(size_t)position].record]; }

        /** The record the next appended entry takes: the free one at the tail, which is the head's own
            when the queue is full. */
        std::int32_t nextRecord() const { return ring[(size_t)tail].record; }

        /** Moves the n places from ring position first on up by one position each. */
        void shiftUp (int first, int n);

        int capacity;
        int mask;
        std::vector<DelayedEvent> pool; // the records, allocated once
        std::vector<Place> ring;        // in ring order
        int head = 0;                   // ring position of the entry due next
        int tail = 0;                   // ring position the next appended entry takes
        int count = 0;
    };

    /** The note that the lanes draw their curves over. */
    struct LongNote
    {
        bool active = false;
        std::int32_t noteId = 0;
        int channel = 1;
        std::int64_t start = 0;
        std::int64_t length = 1;
    };

    explicit SlotEngine (int queueCapacity);

    /** Back to time 0 with an empty queue, no sounding notes and note ids from 1; the settings, the
        sample rate and the curve pointers stay. */
    void reset();

    /** Schedules one host event of the current block. System exclusive goes into out at once. */
    void enqueue (const juce::MidiMessageMetadata& event, juce::MidiBuffer& out);

    /** Writes every queued event, lane tick and phrase tick due before the end of a block of numSamples
        into out, then advances the clock to the block's end. */
    void runUntil (int numSamples, juce::MidiBuffer& out);

    /** A queued controller reaches the lanes, which write it (phrase-shaped on the phrase controller),
        reshape it or withhold it. */
    void handleController (juce::MidiBuffer& out, const juce::MidiMessage& message, int offset);
    /** A queued pitch bend reaches the lanes, which write it or withhold it. */
    void handlePitchBend (juce::MidiBuffer& out, const juce::MidiMessage& message, int offset);
    /** Writes one controller message; a value on the phrase controller also drives the two followers. */
    void emitController (juce::MidiBuffer& out, int channel, int controller, int value, int offset);
    /** Writes a lane value on the lane's target, controller or pitch bend. */
    void emitLaneValue (juce::MidiBuffer& out, const LaneState& lane, int channel, int value, int offset);
    /** Starts a lane's glide from its last output towards the player's value. */
    void startGlide (LaneState& lane, std::int64_t time);
    /** The lane's value at a progress through the long note, phrase-scaled and with its glide in. */
    int laneValueWithGlide (LaneState& lane, float progress, std::int64_t time);
    /** Writes every enabled lane's value at one moment of the long note; start takes each lane's
        per-note curve first. nextNoteDue (-1 none) is the start of a following long note to glide to. */
    void shapeLanes (juce::MidiBuffer& out, int offset, float progress, bool start, std::int64_t nextNoteDue);
    /** Writes the shaped phrase controller when its value has changed. */
    void updatePhraseController (juce::MidiBuffer& out, int offset);

    std::array<LaneState, numLanes> lanes;
    PhraseState phrase;
    std::atomic<int> timingVarMs { 0 };
    int slotIndex = 0;

    EventQueue queue;
    std::array<std::array<HeldNote, midi::numNotes>, midi::numChannels> heldNotes {};
    std::array<std::array<std::int64_t, midi::numNotes>, midi::numChannels> lastNoteOffDue {};
    std::array<std::int64_t, midi::numChannels> keyswitchDue {};
    /** Note ids of the dispatched strikes whose note-off has not been dispatched yet (0 = none). */
    std::array<std::array<std::int32_t, midi::numNotes>, midi::numChannels> soundingNoteIds {};
    LongNote longNote;
    bool glideBackActive = false;
    std::int64_t glideBackEnd = 0;
    std::int64_t laneTickTime = 0;
    std::int64_t phraseTickTime = 0;
    std::int32_t nextNoteId = 1;
    std::int64_t clock = 0;
    std::int64_t windowSamples = 1;
    std::int64_t thresholdSamples = 1;
    double sampleRate = 44100.0;

private:
    /** The look-ahead for a following long note sees at most this many queued entries. */
    static constexpr int maxGlideOutScan = 256;
    /** Phrase detection looks this far into the queue for a note that continues the phrase. */
    static constexpr int maxPhraseScan = 1024;

    void append (const juce::MidiMessage& message, std::int64_t due, std::int32_t noteId, juce::MidiBuffer& out,
                 int position);
    void keepNoteRulesAfterRaise (const DelayedEvent& entry);
    void dispatch (const DelayedEvent& entry, juce::MidiBuffer& out, int offset);
    void dispatchNoteOn (const DelayedEvent& entry, juce::MidiBuffer& out, int offset);
    void dispatchNoteOff (const DelayedEvent& entry, juce::MidiBuffer& out, int offset);

    /** A lane tick at tickTime, while a long note sounds or lanes glide back. The runner advances
        laneTickTime after it. */
    void laneTick (juce::MidiBuffer& out, std::int64_t tickTime);
    /** A dispatched note-on at or above the keyswitch threshold updates the phrase envelope. */
    void detectPhrase (const DelayedEvent& noteOn, juce::MidiBuffer& out, int offset);
    /** Starts a long note when the dispatched note-on is one; lane values go before the note-on. */
    void startLongNote (const DelayedEvent& noteOn, juce::MidiBuffer& out, int offset);
    /** The long note ends at time: the lanes reach their curve's end, then glide back. */
    void endLongNote (juce::MidiBuffer& out, std::int64_t time, int offset);
    /** A phrase note has ended at time. */
    void countPhraseNoteOff (std::int64_t time);
    void takeSnapshot (LaneState& lane, int laneIndex);
    /** The start of a long note within maxGlide after tickTime, before the long note's own note-off. */
    std::int64_t findNextLongNoteDue (std::int64_t tickTime, std::int64_t maxGlide) const;
    /** Whether a phrase note starts after due and no later than latestStart. */
    bool phraseContinuesAfter (std::int64_t due, std::int64_t latestStart) const;
    void emitFollower (juce::MidiBuffer& out, int channel, int follower, int scale, int value, int& lastValue,
                       int offset);

    std::int64_t msToSamples (int ms) const;
    /** v times the phrase gain at time, as the phrase controller is written. */
    int phraseScaled (int v, std::int64_t time) const;
    void updateGlideLengths();
    bool laneGlidesBack (const LaneState& lane) const;
    /** v times the phrase gain at time, for a lane on the phrase controller while phrases are on. */
    int withPhraseScaling (const LaneState& lane, int v, std::int64_t time) const;

    JUCE_DECLARE_NON_COPYABLE (SlotEngine)
};
} // namespace vellicor
