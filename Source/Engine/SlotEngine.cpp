#include "SlotEngine.h"

#include "Common/MidiBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vellicor
{
namespace
{
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t ensembleSeedMultiplier = 0x9E3779B9u;
constexpr std::uint32_t ensembleSeedOffset = 0x51ED2705u;
constexpr std::uint32_t jitterSeedMultiplier = 0x9E3779B9u;
constexpr std::uint32_t jitterPointMultiplier = 0x0BD794D6u;
constexpr std::uint32_t jitterPositionOffset = 0x85EBCA6Bu;

int clampController (long v)
{
    return (int)juce::jlimit (0L, 127L, v);
}

// What the host's block size lets into the queue early must not change what a decision at an engine
// time sees: a decision at time t looks only at input that came in by t, so an export renders the same
// at any block size.
bool cameInBy (const DelayedEvent& e, std::int64_t time)
{
    return e.inputTime() <= time;
}

// Once the queue has reordered, neighbouring places of the ring name records far apart in the pool, so
// the records about to be used are fetched a few places ahead.
constexpr int recordsPrefetchedAhead = 8;

void prefetch (const DelayedEvent& record)
{
#if defined(__GNUC__)
    __builtin_prefetch (&record);
#else
    juce::ignoreUnused (record);
#endif
}

/** A queued note-on's length as far as the input up to time tells it; -1 while its note-off is to come. */
std::int64_t lengthKnownAt (const DelayedEvent& noteOn, std::int64_t time)
{
    return noteOn.length >= 0 && noteOn.inputTime() + noteOn.length <= time ? noteOn.length : -1;
}
} // namespace

float noiseFromHash (std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    const auto f = (float)h * 0x1p-32f;
    return f + f - 1.0f;
}

float hashNoise (std::uint32_t a, std::uint32_t b)
{
    return noiseFromHash (b * 0x85EBCA6Bu + a * 0x9E3779B9u);
}

SlotEngine::EventQueue::EventQueue (int requestedCapacity)
    : capacity (juce::nextPowerOfTwo (std::max (1, requestedCapacity)))
    , mask (capacity - 1)
    , pool ((size_t)capacity)
    , ring ((size_t)capacity)
{
    for (int i = 0; i < capacity; ++i)
        ring[(size_t)i].record = i;
}

void SlotEngine::EventQueue::shiftUp (int first, int n)
{
    auto* places = ring.data();
    const auto lastTarget = first + n;

    if (lastTarget < capacity)
    {
        std::memmove (places + first + 1, places + first, (size_t)n * sizeof (Place));
        return;
    }

    // The moved places wrap round the ring's end: the wrapped part first, then across the end.
    const auto wrapped = lastTarget - capacity;
    std::memmove (places + 1, places, (size_t)wrapped * sizeof (Place));
    places[0] = places[capacity - 1];
    std::memmove (places + first + 1, places + first, (size_t)(capacity - 1 - first) * sizeof (Place));
}

SlotEngine::SlotEngine (int queueCapacity)
    : queue (queueCapacity)
{
    reset();
}

void SlotEngine::reset()
{
    clock = 0;
    queue.head = 0;
    queue.tail = 0;
    queue.count = 0;
    nextNoteId = 1;
    longNote = {};
    glideBackActive = false;
    glideBackEnd = 0;
    laneTickTime = 0;
    phraseTickTime = 0;

    for (auto& channel : heldNotes)
        channel.fill ({});

    for (auto& channel : lastNoteOffDue)
        channel.fill (0);

    keyswitchDue.fill (0);

    for (auto& channel : soundingNoteIds)
        channel.fill (0);

    phrase.resetRuntime();

    for (auto& lane : lanes)
        lane.resetRuntime();
}

void SlotEngine::enqueue (const juce::MidiMessageMetadata& event, juce::MidiBuffer& out)
{
    if (event.numBytes <= 0)
        return;

    const auto position = event.samplePosition;

    // System exclusive is never delayed; adding the raw bytes avoids a heap copy of the message.
    if (event.data[0] == midi::systemExclusiveByte)
    {
        out.addEvent (event.data, event.numBytes, position);
        return;
    }

    const auto inputTime = clock + position;
    const juce::MidiMessage message (event.data, event.numBytes, (double)inputTime);
    auto due = inputTime + windowSamples;
    std::int32_t noteId = 0;

    if (midi::isNoteOn (message))
    {
        noteId = nextNoteId;
        // Note id 0 means "no note", so a counter that wraps skips it.
        nextNoteId = (std::int32_t) ((std::uint32_t)nextNoteId + 1u);

        if (nextNoteId == 0)
            nextNoteId = 1;

        const auto ch = midi::channelIndexOf (message);
        const auto note = midi::numberOf (message);

        if (note < phrase.lowNote.load())
        {
            keyswitchDue[(size_t)ch] = std::max (keyswitchDue[(size_t)ch], due);
        }
        else
        {
            const auto maxOffset = msToSamples (timingVarMs.load());

            if (maxOffset > 0 && slotIndex != 0)
            {
                const auto seed = (std::uint32_t)slotIndex * ensembleSeedMultiplier + ensembleSeedOffset;
                due += std::llround ((double)hashNoise ((std::uint32_t)noteId, seed) * (double)maxOffset);
            }

            const auto floor = std::max (keyswitchDue[(size_t)ch], lastNoteOffDue[(size_t)ch][(size_t)note]) + 1;
            due = std::max (due, floor);
        }

        auto& held = heldNotes[(size_t)ch][(size_t)note];

        // A repeat of a sounding note ends the earlier strike's length at the repeat.
        if (held.noteId != 0 && held.queueIndex >= 0)
        {
            auto& earlier = queue.pool[(size_t)held.queueIndex];

            if (earlier.noteId == held.noteId)
                earlier.length = inputTime - held.inputTime;
        }

        held = { noteId, inputTime, queue.nextRecord(), due };
    }
    else if (midi::isNoteOff (message))
    {
        const auto ch = midi::channelIndexOf (message);
        const auto note = midi::numberOf (message);
        auto& held = heldNotes[(size_t)ch][(size_t)note];

        if (held.noteId != 0)
        {
            const auto playedLength = inputTime - held.inputTime;
            noteId = held.noteId;
            // The note keeps its played length, however far its note-on was moved.
            due = held.due + playedLength;
            lastNoteOffDue[(size_t)ch][(size_t)note] = due;

            if (held.queueIndex >= 0)
            {
                auto& noteOnEntry = queue.pool[(size_t)held.queueIndex];

                if (noteOnEntry.noteId == held.noteId)
                    noteOnEntry.length = playedLength;
            }

            held = {};
        }
    }

    append (message, due, noteId, out, position);
}

void SlotEngine::append (const juce::MidiMessage& message, std::int64_t due, std::int32_t noteId, juce::MidiBuffer& out,
                         int position)
{
    if (queue.count == queue.capacity)
    {
        // The oldest entry makes room. A note-off is written at once rather than lost, so no note hangs.
        // Its record is the one the new entry takes, so it is written before it is overwritten.
        const auto& dropped = queue.atPosition (queue.head);
        queue.head = (queue.head + 1) & queue.mask;
        --queue.count;

        if (midi::isNoteOff (dropped.message))
        {
            updateGlideLengths();
            dispatchNoteOff (dropped, out, position);
        }
    }

    // Copy-assigning releases whatever the record's earlier message may still hold on the heap.
    const auto newPosition = queue.tail;
    const auto record = queue.ring[(size_t)newPosition].record;
    auto& entry = queue.pool[(size_t)record];
    entry.message = message;
    entry.due = due;
    entry.noteId = noteId;
    entry.length = -1;
    queue.tail = (queue.tail + 1) & queue.mask;
    ++queue.count;

    // Ordered insert from the tail, past at most maxInsertSwaps entries due later: equal due times keep
    // their arrival order. The queue is in due order (the raise below keeps it so), so the entries due
    // later are its last ones, and a bisection over their places finds how many of them a walk back
    // from the tail would pass.
    const auto dueBack = [this, newPosition] (int k)
    { return queue.ring[(size_t)((newPosition - k) & queue.mask)].due; };
    // The entries 1..passed places back are due later; none beyond mostPassed is passed.
    int passed = 0;
    int mostPassed = queue.count > 1 && dueBack (1) > due ? std::min (maxInsertSwaps, queue.count - 1) : 0;

    while (passed < mostPassed)
    {
        const auto mid = (passed + mostPassed + 1) / 2;

        if (dueBack (mid) > due)
            passed = mid;
        else
            mostPassed = mid - 1;
    }

    const auto index = (newPosition - passed) & queue.mask;

    if (passed > 0)
        queue.shiftUp (index, passed);

    auto& place = queue.ring[(size_t)index];
    place = { due, record };
    prefetch (queue.pool[(size_t)queue.ring[(size_t)((queue.tail + recordsPrefetchedAhead) & queue.mask)].record]);

    if (passed == maxInsertSwaps && index != queue.head)
    {
        const auto dueBefore = queue.ring[(size_t)((index - 1) & queue.mask)].due;

        if (due < dueBefore)
        {
            entry.due = dueBefore;
            place.due = dueBefore;
            keepNoteRulesAfterRaise (entry);
        }
    }
}

// A note-on or note-off that had to wait for its predecessor still keeps the note rules: its note-off
// follows it by the played length, and the next strike of the same note follows that note-off.
void SlotEngine::keepNoteRulesAfterRaise (const DelayedEvent& entry)
{
    if (entry.noteId == 0)
        return;

    const auto ch = (size_t)midi::channelIndexOf (entry.message);
    const auto note = (size_t)midi::numberOf (entry.message);

    if (midi::isNoteOn (entry.message))
    {
        auto& held = heldNotes[ch][note];

        if (held.noteId == entry.noteId)
            held.due = entry.due;

        if ((int)note < phrase.lowNote.load())
            keyswitchDue[ch] = std::max (keyswitchDue[ch], entry.due);
    }
    else if (midi::isNoteOff (entry.message))
    {
        lastNoteOffDue[ch][note] = std::max (lastNoteOffDue[ch][note], entry.due);
    }
}

void SlotEngine::runUntil (int numSamples, juce::MidiBuffer& out)
{
    const auto blockEnd = clock + numSamples;
    const auto phraseOn = phrase.enabled.load();
    updateGlideLengths();

    if (phraseOn && phraseTickTime < clock)
        phraseTickTime = clock;

    for (;;)
    {
        const auto q = queue.count > 0 ? queue.fromHead (0).due : never;
        const auto l = (longNote.active || glideBackActive) ? laneTickTime : never;
        const auto p = phraseOn ? phraseTickTime : never;

        if (std::min ({ q, l, p }) >= blockEnd)
            break;

        // At equal times: lane tick, then phrase tick, then the queued event.
        if (l <= q && l <= p)
        {
            laneTick (out, l);
            laneTickTime += tickInterval;
        }
        else if (p <= q)
        {
            updatePhraseController (out, (int)(p - clock));
            phraseTickTime += tickInterval;
        }
        else
        {
            // Dispatching never appends, so the record stays as it is while it is written.
            const auto& entry = queue.fromHead (0);
            prefetch (queue.fromHead (std::min (queue.count - 1, recordsPrefetchedAhead)));
            queue.head = (queue.head + 1) & queue.mask;
            --queue.count;
            dispatch (entry, out, (int)std::max<std::int64_t> (0, entry.due - clock));
        }
    }

    clock = blockEnd;
}

void SlotEngine::dispatch (const DelayedEvent& entry, juce::MidiBuffer& out, int offset)
{
    const auto& message = entry.message;

    if (midi::isController (message))
        handleController (out, message, offset);
    else if (midi::isPitchBend (message))
        handlePitchBend (out, message, offset);
    else if (midi::isNoteOn (message) && entry.noteId != 0)
        dispatchNoteOn (entry, out, offset);
    else if (midi::isNoteOff (message))
        dispatchNoteOff (entry, out, offset);
    else
        out.addEvent (message, offset);
}

void SlotEngine::dispatchNoteOn (const DelayedEvent& entry, juce::MidiBuffer& out, int offset)
{
    const auto ch = (size_t)midi::channelIndexOf (entry.message);
    const auto note = midi::numberOf (entry.message);
    const auto isPhraseNote = note >= phrase.lowNote.load();
    auto& sounding = soundingNoteIds[ch][(size_t)note];

    // A strike of a note that still sounds ends the earlier strike, whose own note-off never comes: the
    // note-off that follows belongs to this one. So lanes never wait on it and the phrase count holds.
    if (sounding != 0)
    {
        if (longNote.active && longNote.noteId == sounding)
            endLongNote (out, entry.due, offset);

        if (isPhraseNote)
            countPhraseNoteOff (entry.due);
    }

    sounding = entry.noteId;

    if (isPhraseNote)
        detectPhrase (entry, out, offset);

    startLongNote (entry, out, offset);
    out.addEvent (entry.message, offset);
}

void SlotEngine::dispatchNoteOff (const DelayedEvent& entry, juce::MidiBuffer& out, int offset)
{
    // Usually the due time; a note-off dropped from a full queue is written at once, and ends there.
    const auto time = clock + offset;

    if (longNote.active && entry.noteId != 0 && entry.noteId == longNote.noteId)
        endLongNote (out, time, offset);

    const auto note = midi::numberOf (entry.message);

    if (note >= phrase.lowNote.load())
        countPhraseNoteOff (time);

    auto& sounding = soundingNoteIds[(size_t)midi::channelIndexOf (entry.message)][(size_t)note];

    if (entry.noteId != 0 && sounding == entry.noteId)
        sounding = 0;

    out.addEvent (entry.message, offset);
}

// Lane shaping.

void SlotEngine::updateGlideLengths()
{
    for (auto& lane : lanes)
    {
        const auto ms = lane.glideMs.load();

        if (ms != lane.glideSamplesMs || sampleRate != lane.glideSamplesRate)
        {
            lane.glideSamples = msToSamples (ms);
            lane.glideSamplesMs = ms;
            lane.glideSamplesRate = sampleRate;
        }
    }
}

bool SlotEngine::laneGlidesBack (const LaneState& lane) const
{
    return glideBackActive && ! longNote.active && lane.enabled.load() && lane.glideFrom >= 0 &&
           (lane.hasInput || lane.target.load() == LaneState::pitchBendTarget) && lane.glideMs.load() > 0;
}

std::int64_t SlotEngine::msToSamples (int ms) const
{
    return std::llround ((double)ms * 0.001 * sampleRate);
}

int SlotEngine::phraseScaled (int v, std::int64_t time) const
{
    return clampController (roundHalfAway (phraseGainAt (phrase, time) * (float)v));
}

int SlotEngine::withPhraseScaling (const LaneState& lane, int v, std::int64_t time) const
{
    if (! phrase.enabled.load() || lane.target.load() != phrase.controller.load())
        return v;

    return phraseScaled (v, time);
}

int SlotEngine::laneValueWithGlide (LaneState& lane, float progress, std::int64_t time)
{
    const auto v = withPhraseScaling (lane, laneValueAt (lane, progress), time);

    if (lane.glideFrom < 0)
        return v;

    const auto glide = lane.glideSamples;
    const auto frac = glide < 1 ? 1.0f : juce::jlimit (0.0f, 1.0f, (float)(time - longNote.start) / (float)glide);

    if (frac < 1.0f)
        return (int)roundHalfAway ((float)(v - lane.glideFrom) * frac + (float)lane.glideFrom);

    lane.glideFrom = -1;
    return v;
}

void SlotEngine::emitController (juce::MidiBuffer& out, int channel, int controller, int value, int offset)
{
    const auto ch = juce::jlimit (0, 15, channel - 1);
    const juce::uint8 bytes[] = { (juce::uint8) (midi::controllerStatus + ch), (juce::uint8) (controller & 127),
                                  (juce::uint8) (value & 127) };
    out.addEvent (bytes, 3, offset);

    if (! phrase.enabled.load() || controller != phrase.controller.load())
        return;

    const auto depth = phrase.depthController.load();
    const auto rate = phrase.rateController.load();

    if (depth != controller)
        emitFollower (out, ch + 1, depth, phrase.depthScale.load(), value, phrase.lastDepthOutput, offset);

    if (rate != controller && rate != depth)
        emitFollower (out, ch + 1, rate, phrase.rateScale.load(), value, phrase.lastRateOutput, offset);
}

void SlotEngine::emitFollower (juce::MidiBuffer& out, int channel, int follower, int scale, int value, int& lastValue,
                               int offset)
{
    if (follower < 0)
        return;

    const auto f = clampController (roundHalfAway ((float)value * (float)scale * 0.01f));

    if (f == lastValue)
        return;

    lastValue = f;
    // Lanes on a follower controller take its value as the player's.
    handleController (out, juce::MidiMessage (midi::controllerStatus + channel - 1, follower & 127, f), offset);
}

void SlotEngine::emitLaneValue (juce::MidiBuffer& out, const LaneState& lane, int channel, int value, int offset)
{
    const auto target = lane.target.load();

    if (target != LaneState::pitchBendTarget)
    {
        emitController (out, channel, target, value, offset);
        return;
    }

    const juce::uint8 bytes[] = { (juce::uint8) (midi::pitchBendStatus + juce::jlimit (0, 15, channel - 1)),
                                  (juce::uint8) (value & 127), (juce::uint8) ((value >> 7) & 127) };
    out.addEvent (bytes, 3, offset);
}

void SlotEngine::startGlide (LaneState& lane, std::int64_t time)
{
    const auto glide = lane.glideSamples;

    if (glide < 1 || lane.lastOutput < 0 || ! (lane.hasInput || lane.target.load() == LaneState::pitchBendTarget))
        return;

    lane.glideFrom = lane.lastOutput;
    lane.glideStart = time;

    if (! glideBackActive)
    {
        glideBackEnd = time;
        laneTickTime = std::max (laneTickTime, time);
    }

    glideBackActive = true;
    glideBackEnd = std::max (glideBackEnd, time + tickInterval + glide);
}

void SlotEngine::handleController (juce::MidiBuffer& out, const juce::MidiMessage& message, int offset)
{
    const auto channel = midi::channelOf (message);
    const auto cc = midi::numberOf (message);
    const auto value = midi::valueOf (message);
    const auto time = clock + offset;
    const auto isPhraseController = cc == phrase.controller.load();

    if (isPhraseController)
    {
        phrase.lastInputValue = value;
        phrase.inputChannel = channel;
    }

    auto swallow = false;

    for (auto& lane : lanes)
    {
        if (! lane.enabled.load() || lane.target.load() != cc)
            continue;

        lane.lastInput = value;
        lane.hasInput = true;
        lane.inputChannel = channel;

        if (longNote.active)
        {
            // The lane owns the target during the note; in Scale mode the new value rescales it at once.
            if (lane.mode.load() == LaneState::scaleMode)
            {
                const auto progress =
                    juce::jlimit (0.0f, 1.0f, (float)(clock - longNote.start + offset) / (float)longNote.length);
                const auto w = laneValueWithGlide (lane, progress, time);

                if (w != lane.lastOutput)
                {
                    emitController (out, longNote.channel, cc, w, offset);
                    lane.lastOutput = w;
                }
            }

            swallow = true;
            continue;
        }

        // A running glide back now heads for the new value.
        if (laneGlidesBack (lane))
        {
            swallow = true;
            continue;
        }

        // Between long notes a jump of the player's value becomes a glide.
        const auto u = withPhraseScaling (lane, value, time);

        if (lane.glideMs.load() > 0 && lane.lastOutput >= 0 && u != lane.lastOutput)
        {
            startGlide (lane, time);

            if (laneGlidesBack (lane))
                swallow = true;
        }
    }

    if (swallow)
        return;

    auto written = value;

    if (phrase.enabled.load() && isPhraseController)
    {
        written = phraseScaled (value, time);
        emitController (out, channel, cc, written, offset);
        phrase.lastOutput = written;
    }
    else
    {
        emitController (out, channel, cc, value, offset);
    }

    for (auto& lane : lanes)
        if (lane.enabled.load() && lane.target.load() == cc)
            lane.lastOutput = written;
}

void SlotEngine::handlePitchBend (juce::MidiBuffer& out, const juce::MidiMessage& message, int offset)
{
    const auto channel = midi::channelOf (message);
    const auto bend = midi::pitchBendValueOf (message);
    auto swallow = false;

    for (auto& lane : lanes)
    {
        if (! lane.enabled.load() || lane.target.load() != LaneState::pitchBendTarget)
            continue;

        lane.lastInput = bend;
        lane.inputChannel = channel;
        lane.hasInput = true;

        if (longNote.active || laneGlidesBack (lane))
        {
            swallow = true;
        }
        else if (lane.glideMs.load() > 0 && lane.lastOutput >= 0 && bend != lane.lastOutput)
        {
            startGlide (lane, clock + offset);

            if (laneGlidesBack (lane))
                swallow = true;
        }
    }

    if (swallow)
        return;

    out.addEvent (message, offset);

    for (auto& lane : lanes)
        if (lane.enabled.load() && lane.target.load() == LaneState::pitchBendTarget)
            lane.lastOutput = bend;
}

void SlotEngine::takeSnapshot (LaneState& lane, int laneIndex)
{
    lane.snapshotCount = 0;
    const auto variation = lane.variation.load();

    if (variation <= 0)
        return;

    const auto n = lane.curve->copyPoints (lane.snapshot.data(), LaneState::maxSnapshotPoints);

    if (n < 2)
        return;

    // The inner points move per slot, lane and note, the same on every render; the ends stay put.
    const auto seed = (std::uint32_t)longNote.noteId * 8u + (std::uint32_t)slotIndex * jitterSeedMultiplier +
                      (std::uint32_t)laneIndex;
    const auto amount = (float)variation * 0.01f;

    for (int i = 1; i < n - 1; ++i)
    {
        const auto h = (std::uint32_t)i * jitterPointMultiplier + seed * jitterSeedMultiplier;
        auto& p = lane.snapshot[(size_t)i];
        p.value += noiseFromHash (h) * amount * 0.1f;
        p.position += noiseFromHash (h + jitterPositionOffset) * amount * 0.08f;
    }

    // Jittered points keep their order, a little apart.
    for (int i = 1; i < n - 1; ++i)
    {
        const auto previous = lane.snapshot[(size_t)(i - 1)].position;
        auto& position = lane.snapshot[(size_t)i].position;

        if (previous + 0.001f > position)
            position = previous + 0.001f;
        else
            position = std::min (0.999f, position);
    }

    lane.snapshotCount = n;
}

void SlotEngine::shapeLanes (juce::MidiBuffer& out, int offset, float progress, bool start, std::int64_t nextNoteDue)
{
    const auto time = clock + offset;

    for (int j = 0; j < numLanes; ++j)
    {
        auto& lane = lanes[(size_t)j];

        if (! lane.enabled.load())
            continue;

        if (start)
        {
            // The note glides in from wherever the target was; the first value is always written.
            lane.glideFrom = lane.lastOutput;
            lane.lastOutput = -1;
            takeSnapshot (lane, j);
        }

        auto v = laneValueWithGlide (lane, progress, time);
        const auto glide = lane.glideSamples;

        // Legato into the next long note: head for the value it starts with.
        if (nextNoteDue >= 0 && glide > 0)
        {
            const auto remaining = nextNoteDue - time;

            if (remaining <= glide)
            {
                const auto s = withPhraseScaling (lane, laneValueAt (lane, 0.0f), time);
                const auto w = 1.0f - (float)remaining / (float)glide;
                v = (int)roundHalfAway ((float)(s - v) * w + (float)v);
            }
        }

        if (v != lane.lastOutput)
        {
            emitLaneValue (out, lane, longNote.channel, v, offset);
            lane.lastOutput = v;
        }
    }
}

void SlotEngine::startLongNote (const DelayedEvent& noteOn, juce::MidiBuffer& out, int offset)
{
    if (midi::numberOf (noteOn.message) < phrase.lowNote.load())
        return;

    // A note whose note-off has not arrived within the window is held at least that long.
    const auto length = lengthKnownAt (noteOn, noteOn.due);

    if (length >= 0 && length < std::min (windowSamples, thresholdSamples))
        return;

    longNote.active = true;
    longNote.noteId = noteOn.noteId;
    longNote.channel = midi::channelOf (noteOn.message);
    longNote.start = noteOn.due;
    longNote.length = std::max<std::int64_t> (1, length >= 0 ? length : windowSamples);
    glideBackActive = false;
    laneTickTime = noteOn.due + tickInterval;
    shapeLanes (out, offset, 0.0f, true, -1);
}

void SlotEngine::endLongNote (juce::MidiBuffer& out, std::int64_t time, int offset)
{
    shapeLanes (out, offset, 1.0f, false, -1);
    longNote.active = false;

    for (auto& lane : lanes)
    {
        lane.glideFrom = -1;

        if (lane.enabled.load())
            startGlide (lane, time);
    }
}

std::int64_t SlotEngine::findNextLongNoteDue (std::int64_t tickTime, std::int64_t maxGlide) const
{
    const auto shortest = std::min (windowSamples, thresholdSamples);
    const auto lowNote = phrase.lowNote.load();
    int seen = 0;

    // The queue is ordered by due time, so the first entry past the glide ends the search.
    for (int i = 0; i < queue.count && seen < maxGlideOutScan; ++i)
    {
        const auto& e = queue.fromHead (i);

        if (e.due > tickTime + maxGlide)
            break;

        if (! cameInBy (e, tickTime))
            continue;

        ++seen;

        if (e.noteId == 0)
            continue;

        if (e.noteId == longNote.noteId && midi::isNoteOff (e.message))
            break;

        if (e.due > tickTime && midi::isNoteOn (e.message))
        {
            // Without a note-off yet, the note is known to last at least as long as it has been held.
            const auto length = lengthKnownAt (e, tickTime);
            const auto known = length >= 0 ? length : windowSamples - e.due + tickTime;

            if (known >= shortest && midi::numberOf (e.message) >= lowNote)
                return e.due;
        }
    }

    return -1;
}

void SlotEngine::laneTick (juce::MidiBuffer& out, std::int64_t tickTime)
{
    const auto offset = (int)(tickTime - clock);

    if (longNote.active)
    {
        std::int64_t maxGlide = 0;

        for (const auto& lane : lanes)
            if (lane.enabled.load())
                maxGlide = std::max (maxGlide, lane.glideSamples);

        const auto nextNoteDue = maxGlide > 0 ? findNextLongNoteDue (tickTime, maxGlide) : -1;
        const auto progress = juce::jlimit (0.0f, 1.0f, (float)(tickTime - longNote.start) / (float)longNote.length);
        shapeLanes (out, offset, progress, false, nextNoteDue);
        return;
    }

    if (tickTime >= glideBackEnd)
    {
        glideBackActive = false;
        return;
    }

    for (auto& lane : lanes)
    {
        if (! laneGlidesBack (lane))
            continue;

        // A glide set going at another length may have been shortened to nothing since.
        const auto glide = std::max<std::int64_t> (1, lane.glideSamples);
        const auto frac = juce::jlimit (0.0f, 1.0f, (float)(tickTime - lane.glideStart) / (float)glide);
        const auto goal =
            withPhraseScaling (lane, lane.hasInput ? lane.lastInput : LaneState::pitchBendCentre, tickTime);
        const auto v = (int)roundHalfAway ((float)(goal - lane.glideFrom) * frac + (float)lane.glideFrom);

        if (v != lane.lastOutput)
        {
            // A lane the player never moved goes back on the channel it shaped.
            emitLaneValue (out, lane, lane.hasInput ? lane.inputChannel : longNote.channel, v, offset);
            lane.lastOutput = v;
        }
    }
}

// Phrase shaping.

bool SlotEngine::phraseContinuesAfter (std::int64_t due, std::int64_t latestStart) const
{
    const auto lowNote = phrase.lowNote.load();
    int seen = 0;

    for (int i = 0; i < queue.count; ++i)
    {
        const auto& e = queue.fromHead (i);
        const auto cameIn = cameInBy (e, due);

        // Beyond the scan, a queue that long is taken to hold a continuation.
        if (cameIn && seen == maxPhraseScan)
            return true;

        // Ordered by due time: no later entry starts in time either.
        if (seen < maxPhraseScan && e.due > latestStart)
            return false;

        if (! cameIn)
            continue;

        ++seen;

        // Notes of the same chord do not continue the phrase.
        if (e.noteId != 0 && e.due > due && midi::isNoteOn (e.message) && midi::numberOf (e.message) >= lowNote)
            return true;
    }

    return false;
}

void SlotEngine::detectPhrase (const DelayedEvent& noteOn, juce::MidiBuffer& out, int offset)
{
    const auto due = noteOn.due;
    const auto note = midi::numberOf (noteOn.message);
    const auto knownLength = lengthKnownAt (noteOn, due);
    const auto length = knownLength >= 0 ? knownLength : windowSamples;
    const auto gap = msToSamples (phrase.gapMs.load());
    const auto silence = msToSamples (phrase.silenceMs.load());

    const auto continues = phraseContinuesAfter (due, due + gap + length);
    const auto quiet = phrase.soundingCount <= 0 ? due - phrase.lastNoteEnd : 0;
    const auto current = phraseGainAt (phrase, due);

    ++phrase.soundingCount;
    phrase.releaseStart = 0;
    phrase.releaseEnd = 0;

    const auto length1 = std::max<std::int64_t> (1, length);
    const auto mid = due + length1 / 2;

    if (phrase.inPhrase && quiet <= gap)
    {
        const auto perOctave = (float)phrase.octavePercent.load() * 0.01f;
        auto target = (float)(note - phrase.referenceNote) / 12.0f * perOctave + 1.0f;
        const auto variation = (float)phrase.variationPercent.load() * 0.01f;

        if (variation > 0.0f && phrase.slotIndex != 0)
            target = (hashNoise ((std::uint32_t)noteOn.noteId, (std::uint32_t)phrase.slotIndex) * variation + 1.0f) *
                         (target - 1.0f) +
                     1.0f;

        phrase.targetGain = std::max (target, 0.0f);
        phrase.startGain = current;
        phrase.attackEnd = std::max (mid, due + 1);
    }
    else
    {
        phrase.targetGain = 1.0f;

        if (quiet < silence)
        {
            // Too long a gap for the phrase, too short for a new one: back to 1 over the note's first half.
            phrase.inPhrase = false;
            phrase.startGain = current;
            phrase.attackEnd = std::max (mid, due + 1);
        }
        else
        {
            phrase.inPhrase = true;
            phrase.referenceNote = note;
            phrase.startGain = 1.0f;
            phrase.attackEnd = due;
        }
    }

    phrase.attackStart = due;

    if (phrase.inPhrase && ! continues)
    {
        phrase.releaseStart = mid;
        phrase.releaseEnd = std::max (due + length1, mid + 1);
    }

    updatePhraseController (out, offset);
}

void SlotEngine::countPhraseNoteOff (std::int64_t time)
{
    phrase.soundingCount = std::max (0, phrase.soundingCount - 1);

    if (phrase.soundingCount == 0)
        phrase.lastNoteEnd = time;
}

void SlotEngine::updatePhraseController (juce::MidiBuffer& out, int offset)
{
    if (! phrase.enabled.load() || phrase.lastInputValue < 0)
        return;

    const auto controller = phrase.controller.load();
    const auto time = clock + offset;

    for (const auto& lane : lanes)
        if (lane.enabled.load() && lane.target.load() == controller && (longNote.active || laneGlidesBack (lane)))
            return;

    const auto v = phraseScaled (phrase.lastInputValue, time);

    if (v == phrase.lastOutput)
        return;

    // A lane on the phrase controller carries the change with its glide instead.
    auto withheld = false;

    for (auto& lane : lanes)
    {
        if (lane.enabled.load() && lane.target.load() == controller && lane.glideMs.load() > 0 &&
            lane.lastOutput >= 0 && v != lane.lastOutput)
        {
            startGlide (lane, time);
            withheld = withheld || laneGlidesBack (lane);
        }
    }

    if (withheld)
        return;

    emitController (out, phrase.inputChannel, controller, v, offset);
    phrase.lastOutput = v;

    for (auto& lane : lanes)
        if (lane.enabled.load() && lane.target.load() == controller)
            lane.lastOutput = v;
}
} // namespace vellicor
