/*
 * Hands the targets of enabled lanes to curves drawn over a long note, then glides them back to
 * the player's values. startLongNote opens a long note and writes each lane's first value.
 * laneTick runs at laneTickTime and moves it on by tickInterval; it draws the curves while the
 * note lasts and the glide back after it. endLongNote writes each curve's end and starts the
 * glides back. handleController, handlePitchBend and updatePhraseController pass the player's
 * values through, but hold them back while a lane owns the target or glides back on it.
 * glideBackActive and glideBackEnd keep ticks going until the last glide back is due to end, and
 * each lane's last output is compared so ticks write only changed values.
 */
#include "LaneShaper.h"

#include "EventQueue.h"
#include "PhraseState.h"

#include <algorithm>

namespace vellicor
{
namespace
{
/** The look-ahead for a following long note sees at most this many queued entries. */
constexpr int maxGlideOutScan = 256;
} // namespace

LaneShaper::LaneShaper (PhraseState& phraseState, const EventQueue& eventQueue)
    : phrase (phraseState)
    , queue (eventQueue)
{
}

void LaneShaper::setSettings (const std::array<LaneSettings, numLanes>& settings, double sampleRate)
{
    // Each lane turns its glide time into samples here, so a new sample rate only takes effect
    // through this call.
    for (size_t j = 0; j < lanes.size(); ++j)
        lanes[j].setSettings (settings[j], sampleRate);
}

void LaneShaper::reset()
{
    longNote = {};
    glideBackActive = false;
    glideBackEnd = 0;
    // Ticks are idle now; startLongNote or the first startGlide sets laneTickTime again before any
    // tick runs.
    laneTickTime = 0;

    for (auto& lane : lanes)
        lane.resetRuntime();
}

bool LaneShaper::laneGlidesBack (const LaneState& lane) const
{
    // A lane's glideFrom also marks its glide in during a long note, so the long-note check keeps
    // that from counting as a glide back.
    return glideBackActive && ! longNote.active && lane.hasGlideBack();
}

void LaneShaper::startGlide (LaneState& lane, std::int64_t time)
{
    // When the lane refuses (no glide time, nothing written yet, or a controller the player never
    // sent), the engine-wide glide state stays untouched.
    if (! lane.startGlide (time))
        return;

    // With no glide back running, the end restarts from this time instead of growing from a stale
    // value. The tick clock jumps forward so ticks don't start in the past: with ticks stopped at
    // 10000 and a glide at 50000, the next tick comes at 50000.
    if (! glideBackActive)
    {
        glideBackEnd = time;
        laneTickTime = std::max (laneTickTime, time);
    }

    glideBackActive = true;
    // The extra tick makes sure a tick lands at or after the glide's end before ticking stops.
    // Example: time 1000, glide 4410 samples, end 5666. The ticks at 5352 and 5608 both fall
    // before the end, and the one at 5608 writes the final value.
    glideBackEnd = std::max (glideBackEnd, time + tickInterval + lane.getGlideSamples());
}

void LaneShaper::emitController (BlockOutput& out, int channel, int controller, int value, int offset)
{
    // Channels 1..16 become the 0..15 low nibble of the status byte; values outside that range are
    // clamped.
    const auto ch = juce::jlimit (0, 15, channel - 1);
    const juce::uint8 bytes[] = { (juce::uint8) (midi::controllerStatus + ch), (juce::uint8) (controller & 127),
                                  (juce::uint8) (value & 127) };
    out.write (bytes, 3, offset);

    // Only the controller the phrase shapes drives followers.
    if (! phrase.shapes (controller))
        return;

    // Lanes on a follower controller take its value as the player's.
    const auto followers = phrase.followersFor (value);

    // Each follower goes through handleController as if the player had sent it, so lanes on a
    // follower controller record and withhold it like any other input. followersFor returns only
    // followers whose value changed.
    for (int i = 0; i < followers.count; ++i)
    {
        const auto& f = followers.values[(size_t)i];
        const juce::uint8 follower[] = { (juce::uint8) (midi::controllerStatus + ch),
                                         (juce::uint8) (f.controller & 127), (juce::uint8)f.value };
        handleController (out, MidiBytes (follower, 3), offset);
    }
}

void LaneShaper::emitLaneValue (BlockOutput& out, const LaneState& lane, int channel, int value, int offset)
{
    if (! lane.isPitchBend())
    {
        emitController (out, channel, lane.target(), value, offset);
        return;
    }

    // The 14-bit value goes out as low 7 bits then high 7 bits; 8192 becomes 0 and 64.
    const juce::uint8 bytes[] = { (juce::uint8) (midi::pitchBendStatus + juce::jlimit (0, 15, channel - 1)),
                                  (juce::uint8) (value & 127), (juce::uint8) ((value >> 7) & 127) };
    out.write (bytes, 3, offset);
}

void LaneShaper::handleController (BlockOutput& out, MidiBytes message, int offset)
{
    const auto channel = midi::channelOf (message);
    const auto cc = midi::numberOf (message);
    const auto value = midi::valueOf (message);
    const auto time = out.timeAt (offset);

    // The phrase records the player's value before any lane can withhold it, so
    // updatePhraseController later scales the latest input.
    if (phrase.isPhraseController (cc))
        phrase.recordInput (value, channel);

    // A single lane that owns or glides on this controller is enough to stop the player's message
    // for every lane.
    auto swallow = false;

    for (auto& lane : lanes)
    {
        if (! lane.takes (cc))
            continue;

        // Input is recorded even when it is withheld, because Scale mode and the glide back's goal
        // both read it.
        lane.recordInput (value, channel);

        if (longNote.active)
        {
            // The lane owns the target during the note; in Scale mode the new value rescales it at once.
            if (lane.isScaleMode())
            {
                // Progress is taken at the message's own sample. Example: note start 1000, length
                // 4000, block start 2900, offset 100 gives 0.5.
                const auto progress =
                    juce::jlimit (0.0f, 1.0f, (float)(out.start - longNote.start + offset) / (float)longNote.length);
                const auto w = lane.laneValueWithGlide (progress, time, longNote.start, phrase);

                // A lane in any other mode ignores the input until the note ends; in Scale mode
                // only a changed value is written.
                if (w != lane.getLastOutput())
                {
                    emitController (out, longNote.channel, cc, w, offset);
                    lane.setLastOutput (w);
                }
            }

            swallow = true;
            continue;
        }

        // A running glide back now heads for the new value.
        if (laneGlidesBack (lane))
        {
            // glideBackValue reads the recorded input on every tick, so the glide turns towards
            // the new value without restarting.
            swallow = true;
            continue;
        }

        // Between long notes a jump of the player's value becomes a glide.
        const auto u = lane.phraseScaled (value, time, phrase);

        // The comparison is made on the phrase-scaled value against what was last written. A
        // lastOutput of -1 (nothing written yet) lets the first value pass straight through. If
        // startGlide refuses, for example when glideMs rounds to 0 samples, the jump is written at
        // once.
        if (lane.getSettings().glideMs > 0 && lane.getLastOutput() >= 0 && u != lane.getLastOutput())
        {
            startGlide (lane, time);

            if (laneGlidesBack (lane))
                swallow = true;
        }
    }

    if (swallow)
        return;

    auto written = value;

    // The phrase controller goes out at the current gain, and that scaled value is what the lanes
    // record below as their last output.
    if (phrase.shapes (cc))
    {
        written = phrase.scaled (value, time);
        emitController (out, channel, cc, written, offset);
        phrase.setLastOutput (written);
    }
    else
    {
        emitController (out, channel, cc, value, offset);
    }

    // Lanes on this controller record what actually went out, so later glides start from it.
    for (auto& lane : lanes)
        if (lane.takes (cc))
            lane.setLastOutput (written);
}

void LaneShaper::handlePitchBend (BlockOutput& out, MidiBytes message, int offset)
{
    const auto channel = midi::channelOf (message);
    const auto bend = midi::pitchBendValueOf (message);
    auto swallow = false;

    for (auto& lane : lanes)
    {
        if (! lane.takes (LaneSettings::pitchBendTarget))
            continue;

        lane.recordInput (bend, channel);

        // Pitch bend is compared raw, with no phrase scaling; during a long note or a glide back
        // it is always withheld.
        if (longNote.active || laneGlidesBack (lane))
        {
            swallow = true;
        }
        else if (lane.getSettings().glideMs > 0 && lane.getLastOutput() >= 0 && bend != lane.getLastOutput())
        {
            startGlide (lane, out.timeAt (offset));

            if (laneGlidesBack (lane))
                swallow = true;
        }
    }

    if (swallow)
        return;

    // The player's bytes go out unchanged, channel included.
    out.write (message.data, message.size, offset);

    for (auto& lane : lanes)
        if (lane.takes (LaneSettings::pitchBendTarget))
            lane.setLastOutput (bend);
}

void LaneShaper::shapeLanes (BlockOutput& out, int offset, float progress, bool start, std::int64_t nextNoteDue)
{
    const auto time = out.timeAt (offset);

    for (int j = 0; j < numLanes; ++j)
    {
        auto& lane = lanes[(size_t)j];

        if (! lane.isEnabled())
            continue;

        // startNote sets lastOutput to -1, so the test below always writes the first value of a
        // note.
        if (start)
            lane.startNote ((std::uint32_t)longNote.noteId, slotIndex, j);

        const auto v = lane.shapedValue (progress, time, longNote.start, nextNoteDue, phrase);

        if (v != lane.getLastOutput())
        {
            emitLaneValue (out, lane, longNote.channel, v, offset);
            lane.setLastOutput (v);
        }
    }
}

void LaneShaper::startLongNote (BlockOutput& out, const DelayedEvent& noteOn, std::int64_t windowSamples,
                                std::int64_t thresholdSamples, int offset)
{
    // Only notes the phrase counts as phrase notes can become long notes.
    if (! phrase.isPhraseNote (midi::numberOf (noteOn.message)))
        return;

    // A note whose note-off has not arrived within the window is held at least that long.
    const auto length = noteOn.lengthKnownAt (noteOn.due);

    // Example: window 4800, threshold 9600. A known length of 3000 is not a long note, but 6000
    // is, since only the smaller bound is tested.
    if (length >= 0 && length < std::min (windowSamples, thresholdSamples))
        return;

    longNote.active = true;
    longNote.noteId = noteOn.noteId;
    longNote.channel = midi::channelOf (noteOn.message);
    longNote.start = noteOn.due;
    // An unknown length is taken as the window. The floor of 1 keeps the progress division in
    // laneTick from dividing by zero.
    longNote.length = std::max<std::int64_t> (1, length >= 0 ? length : windowSamples);
    // A new long note cuts any glide back short; the lanes glide in from their last outputs
    // instead.
    glideBackActive = false;
    // The note's first values are written now, so the first tick comes one interval later.
    laneTickTime = noteOn.due + tickInterval;
    shapeLanes (out, offset, 0.0f, true, -1);
}

void LaneShaper::endLongNote (BlockOutput& out, std::int64_t time, int offset)
{
    // The curves' end values are written first, while longNote still holds the channel and start
    // they are drawn on.
    shapeLanes (out, offset, 1.0f, false, -1);
    longNote.active = false;

    for (auto& lane : lanes)
    {
        // Clearing the glide in means a lane whose startGlide refuses is not left gliding back
        // from the value it glided in from.
        lane.cancelGlide();

        if (lane.isEnabled())
            startGlide (lane, time);
    }
}

std::int64_t LaneShaper::findNextLongNoteDue (std::int64_t tickTime, std::int64_t maxGlide, std::int64_t windowSamples,
                                              std::int64_t thresholdSamples) const
{
    const auto shortest = std::min (windowSamples, thresholdSamples);
    int seen = 0;

    // The queue is ordered by due time, so the first entry past the glide ends the search.
    for (auto it = queue.begin(); it != queue.end(); ++it)
    {
        // The scan stops after maxGlideOutScan counted entries or at the first entry due past the
        // longest glide.
        if (seen >= maxGlideOutScan || it.due() > tickTime + maxGlide)
            break;

        // Entries for which cameInBy(tickTime) is false are skipped and do not count towards the
        // cap.
        if (! it.cameInBy (tickTime))
            continue;

        ++seen;

        // Entries without a note id are counted but never examined.
        if (it.noteId() == 0)
            continue;

        const auto e = *it;

        // Once the long note's own note-off is reached, later notes no longer follow it legato, so
        // the search ends.
        if (e.noteId == longNote.noteId && midi::isNoteOff (e.message))
            break;

        if (e.due > tickTime && midi::isNoteOn (e.message))
        {
            // Without a note-off yet, the note is known to last at least as long as it has been held.
            const auto length = e.lengthKnownAt (tickTime);
            // Example: tick 10000, note-on due 12000, window 4800 and no note-off, giving a known
            // length of 2800.
            const auto known = length >= 0 ? length : windowSamples - e.due + tickTime;

            // The same shortest-length test as startLongNote, so only a note that will itself be
            // long is glided to.
            if (known >= shortest && phrase.isPhraseNote (midi::numberOf (e.message)))
                return e.due;
        }
    }

    return -1;
}

void LaneShaper::laneTick (BlockOutput& out, std::int64_t windowSamples, std::int64_t thresholdSamples)
{
    const auto tickTime = laneTickTime;
    // The offset counts from the block start; it is only in range while laneTickTime lies inside
    // this block.
    const auto offset = (int)(tickTime - out.start);
    // The clock advances before any early return, so stopped and idle ticks still move on.
    laneTickTime += tickInterval;

    if (longNote.active)
    {
        // The look-ahead reaches as far as the longest glide of any enabled lane; with no glide at
        // all it is skipped.
        std::int64_t maxGlide = 0;

        for (const auto& lane : lanes)
            if (lane.isEnabled())
                maxGlide = std::max (maxGlide, lane.getGlideSamples());

        const auto nextNoteDue =
            maxGlide > 0 ? findNextLongNoteDue (tickTime, maxGlide, windowSamples, thresholdSamples) : -1;
        // Example: note start 1000, length 4000, tick at 3000 gives 0.5; ticks past the note's
        // length stay at 1.
        const auto progress = juce::jlimit (0.0f, 1.0f, (float)(tickTime - longNote.start) / (float)longNote.length);
        shapeLanes (out, offset, progress, false, nextNoteDue);
        return;
    }

    // Once the last glide back has ended, isTicking turns false and ticks stop.
    if (tickTime >= glideBackEnd)
    {
        glideBackActive = false;
        return;
    }

    for (auto& lane : lanes)
    {
        if (! laneGlidesBack (lane))
            continue;

        const auto v = lane.glideBackValue (tickTime, phrase);

        if (v != lane.getLastOutput())
        {
            // A lane the player never moved goes back on the channel it shaped.
            emitLaneValue (out, lane, lane.glideBackChannel (longNote.channel), v, offset);
            lane.setLastOutput (v);
        }
    }
}

// Re-applies the current phrase gain to the player's last value, so each call follows the gain's
// ramps even without new input.
void LaneShaper::updatePhraseController (BlockOutput& out, int offset)
{
    // -1 means the player has sent nothing on the phrase controller yet.
    if (! phrase.isOn() || phrase.getLastInputValue() < 0)
        return;

    const auto controller = phrase.getSettings().controller;
    const auto time = out.timeAt (offset);

    // A lane that owns the phrase controller, or is gliding back on it, decides its value alone.
    for (const auto& lane : lanes)
        if (lane.takes (controller) && (longNote.active || laneGlidesBack (lane)))
            return;

    const auto v = phrase.scaled (phrase.getLastInputValue(), time);

    // Nothing is written while the scaled value is unchanged.
    if (v == phrase.getLastOutput())
        return;

    // A lane on the phrase controller carries the change with its glide instead.
    auto withheld = false;

    for (auto& lane : lanes)
    {
        // As in handleController, a change that a lane can glide is drawn by that lane's glide
        // back instead of being written directly.
        if (lane.takes (controller) && lane.getSettings().glideMs > 0 && lane.getLastOutput() >= 0 &&
            v != lane.getLastOutput())
        {
            startGlide (lane, time);
            withheld = withheld || laneGlidesBack (lane);
        }
    }

    if (withheld)
        return;

    // The value goes out on the channel the player last used for the phrase controller.
    emitController (out, phrase.getInputChannel(), controller, v, offset);
    phrase.setLastOutput (v);

    for (auto& lane : lanes)
        if (lane.takes (controller))
            lane.setLastOutput (v);
}
} // namespace vellicor
