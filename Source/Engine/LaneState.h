#pragma once

#include "EngineSettings.h"
#include "LaneCurve.h"

#include <array>
#include <cstdint>

namespace vellicor
{
class PhraseState;

/** One lane of a slot engine: its copy of the lane's seven parameters, the curve it draws and the
    state of its shaping.

    Over a long note the lane draws its curve onto its target (a controller or pitch bend), scaled into
    its minimum..maximum, with a per-note jitter of the curve's inner points; it glides into the note
    from the target's previous value and, before a following long note, towards that note's start;
    after the note it glides back to the player's own value. The lane's settings and runtime state are
    the audio thread's; only the curve is shared, behind its own lock.
*/
class LaneState
{
public:
    static constexpr int maxSnapshotPoints = 64;
    static constexpr int pitchBendCentre = 8192;

    LaneState() = default;

    /** The copies of the lane's parameters; the glide length follows them and the sample rate. */
    void setSettings (const LaneSettings& newSettings, double sampleRate);
    const LaneSettings& getSettings() const { return settings; }

    /** The lane reads its own default curve until it is pointed at the shared curve of its index. */
    void setCurve (LaneCurve* sharedCurve) { curve = sharedCurve; }
    const LaneCurve* getCurve() const { return curve; }

    /** Back to the state of a fresh engine; the settings and the curve stay. */
    void resetRuntime();

    bool isEnabled() const { return settings.enabled; }
    bool isPitchBend() const { return settings.isPitchBend(); }
    bool isScaleMode() const { return settings.mode == LaneSettings::scaleMode; }
    int target() const { return settings.target; }
    /** Enabled and drawing onto target. */
    bool takes (int targetNumber) const { return settings.enabled && settings.target == targetNumber; }
    /** The lane's glide time in samples; 0 switches its glides off. */
    std::int64_t getGlideSamples() const { return glideSamples; }

    /** The lane's value at a progress of 0..1 through the long note: its curve (the per-note snapshot
        when it holds one) scaled into min..max, in Scale mode also by the player's last value. 0..127 for
        a controller, 0..16383 for pitch bend. */
    int laneValueAt (float progress) const;

    /** v multiplied by the phrase gain at time when the lane's target is the shaped phrase controller. */
    int phraseScaled (int v, std::int64_t time, const PhraseState& phrase) const;

    /** The lane's value at a progress through the long note, phrase-scaled and with its glide in from the
        value before the note, measured from the note's start; the glide ends once it has run its length. */
    int laneValueWithGlide (float progress, std::int64_t time, std::int64_t noteStart, const PhraseState& phrase);

    /** A new long note: the lane glides in from where the target was, writes its first value whatever it
        is, and takes the note's jittered copy of the curve. */
    void startNote (std::uint32_t noteId, int slotIndex, int laneIndex);

    /** The value to write at time during the long note: laneValueWithGlide, and within the glide time
        before nextNoteDue (-1 none), heading for the value the next long note starts with. */
    int shapedValue (float progress, std::int64_t time, std::int64_t noteStart, std::int64_t nextNoteDue,
                     const PhraseState& phrase);

    /** The player's value on the target came in. */
    void recordInput (int value, int channel);

    int getLastOutput() const { return lastOutput; }
    void setLastOutput (int value) { lastOutput = value; }

    /** Starts the glide from the last output towards the player's value at time; false when the lane
        cannot glide (no glide time, nothing written yet, or a controller the player never sent). */
    bool startGlide (std::int64_t time);
    /** Stops any glide in; the long note has ended. */
    void cancelGlide() { glideFrom = -1; }

    /** Whether a running glide back moves this lane, while the engine glides back. */
    bool hasGlideBack() const
    {
        return settings.enabled && glideFrom >= 0 && (hasInput || isPitchBend()) && settings.glideMs > 0;
    }

    /** The glide back's value at time: from where the lane left off towards the player's value (the
        centre for a pitch bend the player never sent), phrase-scaled. */
    int glideBackValue (std::int64_t time, const PhraseState& phrase) const;

    /** The channel a glide back goes out on: the player's, or the long note's for a lane the player
        never moved. */
    int glideBackChannel (int longNoteChannel) const { return hasInput ? inputChannel : longNoteChannel; }

private:
    friend struct SlotEngineTestAccess;

    void takeSnapshot (std::uint32_t noteId, int slotIndex, int laneIndex);

    LaneSettings settings;
    std::int64_t glideSamples = 0; // glideMs in samples

    LaneCurve ownCurve;
    LaneCurve* curve = &ownCurve;

    int lastOutput = -1; // last value written or passed on the target (-1 none)
    int lastInput = 127; // last value the player sent on the target (14-bit for pitch bend)
    int inputChannel = 1;
    bool hasInput = false;
    int glideFrom = -1; // start value of the running glide (-1 none)
    std::int64_t glideStart = 0;
    int snapshotCount = 0; // below 2 the shared curve is drawn
    std::array<CurvePoint, maxSnapshotPoints> snapshot {};
};
} // namespace vellicor
