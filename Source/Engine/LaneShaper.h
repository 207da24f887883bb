#pragma once

#include "BlockOutput.h"
#include "Common/MidiBytes.h"
#include "DelayedEvent.h"
#include "EngineSettings.h"
#include "LaneState.h"

#include <array>
#include <cstdint>

namespace vellicor
{
class EventQueue;
class PhraseState;

/** The eight lanes of a slot engine and the long note they shape.

    A long note (one that lasts at least the long-note threshold, or is still held when it is due) hands
    every enabled lane's target to the lane for its length; afterwards the lanes glide back to the
    player's values. The player's controllers and pitch bend on a lane's target pass through here, as
    do the phrase controller and its followers. Lane ticks, every 256 samples while a long note sounds
    or lanes glide back, draw the curves. Audio thread only.
*/
class LaneShaper
{
public:
    /** Lane ticks (and the engine's phrase ticks) come this many samples apart. */
    static constexpr int tickInterval = 256;

    /** The note the lanes draw their curves over. */
    struct LongNote
    {
        bool active = false;
        std::int32_t noteId = 0;
        int channel = 1;
        std::int64_t start = 0;
        std::int64_t length = 1;
    };

    /** The look-ahead for a following long note reads the engine's queue. */
    LaneShaper (PhraseState& phrase, const EventQueue& queue);

    void setSettings (const std::array<LaneSettings, numLanes>& settings, double sampleRate);
    void setSlotIndex (int index) { slotIndex = index; }
    void setCurve (int laneIndex, LaneCurve* curve) { lanes[(size_t)laneIndex].setCurve (curve); }
    const LaneState& lane (int laneIndex) const { return lanes[(size_t)laneIndex]; }

    /** Back to idle: no long note, no glide back, every lane's runtime state as new. */
    void reset();

    /** Whether lane ticks run: while a long note sounds or lanes glide back. */
    bool isTicking() const { return longNote.active || glideBackActive; }
    std::int64_t getLaneTickTime() const { return laneTickTime; }

    bool isLongNote (std::int32_t noteId) const { return longNote.active && longNote.noteId == noteId; }

    /** A lane tick at the lane tick time; the next one follows tickInterval later. */
    void laneTick (BlockOutput& out, std::int64_t windowSamples, std::int64_t thresholdSamples);

    /** A dispatched note-on: when it is a long note, the lanes take their targets, writing their first
        values before the note-on itself. */
    void startLongNote (BlockOutput& out, const DelayedEvent& noteOn, std::int64_t windowSamples,
                        std::int64_t thresholdSamples, int offset);
    /** The long note ends at time: the lanes reach their curve's end, then glide back. */
    void endLongNote (BlockOutput& out, std::int64_t time, int offset);

    /** A controller reaches the lanes, which write it (phrase-shaped on the phrase controller), reshape
        it or withhold it. */
    void handleController (BlockOutput& out, MidiBytes message, int offset);
    /** A pitch bend reaches the lanes, which write it or withhold it. */
    void handlePitchBend (BlockOutput& out, MidiBytes message, int offset);
    /** Writes the shaped phrase controller when its value has changed. */
    void updatePhraseController (BlockOutput& out, int offset);

private:
    friend struct SlotEngineTestAccess;

    /** Writes one controller message; a value on the phrase controller also drives the two followers. */
    void emitController (BlockOutput& out, int channel, int controller, int value, int offset);
    /** Writes a lane value on the lane's target, controller or pitch bend. */
    void emitLaneValue (BlockOutput& out, const LaneState& lane, int channel, int value, int offset);
    /** Starts a lane's glide from its last output towards the player's value; the lanes glide back. */
    void startGlide (LaneState& lane, std::int64_t time);
    bool laneGlidesBack (const LaneState& lane) const;
    /** Writes every enabled lane's value at one moment of the long note; start takes each lane's
        per-note curve first. nextNoteDue (-1 none) is the start of a following long note to glide to. */
    void shapeLanes (BlockOutput& out, int offset, float progress, bool start, std::int64_t nextNoteDue);
    /** The start of a long note within maxGlide after tickTime, before the long note's own note-off. */
    std::int64_t findNextLongNoteDue (std::int64_t tickTime, std::int64_t maxGlide, std::int64_t windowSamples,
                                      std::int64_t thresholdSamples) const;

    PhraseState& phrase;
    const EventQueue& queue;
    int slotIndex = 0;

    std::array<LaneState, numLanes> lanes;
    LongNote longNote;
    bool glideBackActive = false;
    std::int64_t glideBackEnd = 0;
    std::int64_t laneTickTime = 0;

    JUCE_DECLARE_NON_COPYABLE (LaneShaper)
};
} // namespace vellicor
