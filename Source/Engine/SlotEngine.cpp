#include "SlotEngine.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellicor
{
namespace
{
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t ensembleSeedMultiplier = 0x9E3779B9u;
constexpr std::uint32_t ensembleSeedOffset = 0x51ED2705u;

/** Phrase detection looks this far into the queue for a note that continues the phrase. */
constexpr int maxPhraseScan = 1024;
} // namespace

SlotEngine::SlotEngine (int queueCapacity)
    : queue (queueCapacity)
    , lanes (phrase, queue)
{
    reset();
}

void SlotEngine::setSlotIndex (int index)
{
    slotIndex = index;
    phrase.setSlotIndex (index);
    lanes.setSlotIndex (index);
}

void SlotEngine::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    setSettings (getSettings());
}

void SlotEngine::setSettings (const EngineSettings& settings)
{
    windowSamples = settings.windowSamples;
    thresholdSamples = settings.thresholdSamples;
    timingVarMs = settings.timingVarMs;
    phrase.setSettings (settings.phrase);
    lanes.setSettings (settings.lanes, sampleRate);
}

EngineSettings SlotEngine::getSettings() const
{
    EngineSettings settings;
    settings.windowSamples = windowSamples;
    settings.thresholdSamples = thresholdSamples;
    settings.timingVarMs = timingVarMs;
    settings.phrase = phrase.getSettings();

    for (int j = 0; j < numLanes; ++j)
        settings.lanes[(size_t)j] = lanes.lane (j).getSettings();

    return settings;
}

void SlotEngine::reset()
{
    clock = 0;
    queue.clear();
    queue.setTime (clock);
    nextNoteId = 1;
    phraseTickTime = 0;
    schedule.reset();
    strikes.reset();
    phrase.resetRuntime();
    lanes.reset();
}

std::int32_t SlotEngine::takeNoteId()
{
    const auto noteId = nextNoteId;
    // Note id 0 means "no note", so a counter that wraps skips it.
    nextNoteId = (std::int32_t) ((std::uint32_t)nextNoteId + 1u);

    if (nextNoteId == 0)
        nextNoteId = 1;

    return noteId;
}

void SlotEngine::enqueue (const juce::MidiMessageMetadata& event, juce::MidiBuffer& buffer)
{
    if (event.numBytes <= 0)
        return;

    const auto position = event.samplePosition;

    // System exclusive is never delayed; adding the raw bytes avoids a heap copy of the message.
    if (event.data[0] == midi::systemExclusiveByte)
    {
        buffer.addEvent (event.data, event.numBytes, position);
        return;
    }

    const auto inputTime = clock + position;
    const MidiBytes message (event);
    auto due = inputTime + windowSamples;
    std::int32_t noteId = 0;
    HeldNote* heldNoteOn = nullptr;

    if (midi::isNoteOn (message))
    {
        noteId = takeNoteId();
        const auto ch = midi::channelIndexOf (message);
        const auto note = midi::numberOf (message);

        if (! phrase.isPhraseNote (note))
        {
            schedule.keyswitchScheduled (ch, due);
        }
        else
        {
            const auto maxOffset = millisecondsToSamples (timingVarMs, sampleRate);

            if (maxOffset > 0 && slotIndex != 0)
            {
                const auto seed = (std::uint32_t)slotIndex * ensembleSeedMultiplier + ensembleSeedOffset;
                due += std::llround ((double)hashNoise ((std::uint32_t)noteId, seed) * (double)maxOffset);
            }

            due = std::max (due, schedule.noteOnFloor (ch, note));
        }

        auto& held = schedule.heldNote (ch, note);

        // A repeat of a sounding note ends the earlier strike's length at the repeat.
        if (held.noteId != 0)
            queue.setLength (held.queueIndex, held.noteId, inputTime - held.inputTime);

        held = { inputTime, due, noteId, EventQueue::none };
        heldNoteOn = &held;
    }
    else if (midi::isNoteOff (message))
    {
        const auto ch = midi::channelIndexOf (message);
        const auto note = midi::numberOf (message);
        auto& held = schedule.heldNote (ch, note);

        if (held.noteId != 0)
        {
            const auto playedLength = inputTime - held.inputTime;
            noteId = held.noteId;
            // The note keeps its played length, however far its note-on was moved.
            due = held.due + playedLength;
            schedule.noteOffScheduled (ch, note, due);

            queue.setLength (held.queueIndex, held.noteId, playedLength);
            held = {};
        }
    }

    BlockOutput out { buffer, clock };
    append (out, message, inputTime, due, noteId, position, heldNoteOn);
}

void SlotEngine::append (BlockOutput& out, MidiBytes message, std::int64_t inputTime, std::int64_t due,
                         std::int32_t noteId, int position, HeldNote* heldNoteOn)
{
    if (queue.isFull())
    {
        // Controllers, pitch bend and pressure give way before notes: the one of them that came in first
        // makes room, or, when none waits, an arriving one is dropped. Only when notes alone fill the
        // queue does the entry due next make room; a note-off is then written at once rather than lost,
        // so no note hangs.
        if (queue.hasEventThatGivesWay())
        {
            queue.removeOldestGivingWay();
        }
        else if (EventQueue::givesWay (message))
        {
            return;
        }
        else
        {
            const auto dropped = queue.popFront();

            if (midi::isNoteOff (dropped.message))
                dispatchNoteOff (out, dropped, position);
        }
    }

    const auto inserted = queue.insert (message, inputTime, due, noteId);

    if (heldNoteOn != nullptr)
        heldNoteOn->queueIndex = inserted.handle;

    // A note-on or note-off that had to wait for its predecessor still keeps the note rules.
    if (inserted.raised)
        schedule.entryRaised (message, noteId, inserted.due, phrase.lowNote());
}

void SlotEngine::runUntil (int numSamples, juce::MidiBuffer& buffer)
{
    BlockOutput out { buffer, clock };
    const auto blockEnd = clock + numSamples;
    const auto phraseOn = phrase.isOn();

    if (phraseOn && phraseTickTime < clock)
        phraseTickTime = clock;

    for (;;)
    {
        const auto q = queue.isEmpty() ? never : queue.frontDue();
        const auto l = lanes.isTicking() ? lanes.getLaneTickTime() : never;
        const auto p = phraseOn ? phraseTickTime : never;

        if (std::min ({ q, l, p }) >= blockEnd)
            break;

        // At equal times: lane tick, then phrase tick, then the queued event.
        if (l <= q && l <= p)
        {
            lanes.laneTick (out, windowSamples, thresholdSamples);
        }
        else if (p <= q)
        {
            lanes.updatePhraseController (out, (int)(p - clock));
            phraseTickTime += tickInterval;
        }
        else
        {
            // Dispatching never inserts, so the entry's bytes stay as they are while it is written.
            const auto entry = queue.popFront();
            dispatch (out, entry, (int)std::max<std::int64_t> (0, entry.due - clock));
        }
    }

    clock = blockEnd;
    queue.setTime (clock);
}

void SlotEngine::dispatch (BlockOutput& out, const DelayedEvent& entry, int offset)
{
    const auto& message = entry.message;

    if (midi::isController (message))
        lanes.handleController (out, message, offset);
    else if (midi::isPitchBend (message))
        lanes.handlePitchBend (out, message, offset);
    else if (midi::isNoteOn (message) && entry.noteId != 0)
        dispatchNoteOn (out, entry, offset);
    else if (midi::isNoteOff (message))
        dispatchNoteOff (out, entry, offset);
    else
        out.write (message.data, message.size, offset);
}

void SlotEngine::dispatchNoteOn (BlockOutput& out, const DelayedEvent& entry, int offset)
{
    const auto ch = midi::channelIndexOf (entry.message);
    const auto note = midi::numberOf (entry.message);
    const auto isPhraseNote = phrase.isPhraseNote (note);
    const auto strike = strikes.noteOnDispatched (ch, note, entry.noteId);

    // A strike of a note that still sounds ends the earlier strike, whose own note-off never comes: the
    // note-off that follows belongs to this one. So lanes never wait on it and the phrase count holds.
    if (strike.ends != 0)
    {
        if (lanes.isLongNote (strike.ends))
            lanes.endLongNote (out, entry.due, offset);

        if (isPhraseNote)
            phrase.noteEnded (entry.due);
    }

    if (isPhraseNote)
        detectPhrase (out, entry, offset);

    // A strike whose repeat went out before it has ended by now: it shapes nothing and counts as over.
    if (strike.superseded)
    {
        if (isPhraseNote)
            phrase.noteEnded (entry.due);
    }
    else
    {
        lanes.startLongNote (out, entry, windowSamples, thresholdSamples, offset);
    }

    out.write (entry.message.data, entry.message.size, offset);
}

void SlotEngine::dispatchNoteOff (BlockOutput& out, const DelayedEvent& entry, int offset)
{
    // Usually the due time; a note-off dropped from a full queue is written at once, and ends there.
    const auto time = out.timeAt (offset);

    if (entry.noteId != 0 && lanes.isLongNote (entry.noteId))
        lanes.endLongNote (out, time, offset);

    const auto note = midi::numberOf (entry.message);

    if (phrase.isPhraseNote (note))
        phrase.noteEnded (time);

    strikes.noteOffDispatched (midi::channelIndexOf (entry.message), note, entry.noteId);
    out.write (entry.message.data, entry.message.size, offset);
}

bool SlotEngine::phraseContinuesAfter (std::int64_t due, std::int64_t latestStart) const
{
    int seen = 0;

    for (auto it = queue.begin(); it != queue.end(); ++it)
    {
        const auto cameIn = it.cameInBy (due);

        // Beyond the scan, a queue that long is taken to hold a continuation.
        if (cameIn && seen == maxPhraseScan)
            return true;

        // Ordered by due time: no later entry starts in time either.
        const auto entryDue = it.due();

        if (seen < maxPhraseScan && entryDue > latestStart)
            return false;

        if (! cameIn)
            continue;

        ++seen;

        if (it.noteId() == 0 || entryDue <= due)
            continue;

        // Notes of the same chord do not continue the phrase.
        const auto e = *it;

        if (midi::isNoteOn (e.message) && phrase.isPhraseNote (midi::numberOf (e.message)))
            return true;
    }

    return false;
}

void SlotEngine::detectPhrase (BlockOutput& out, const DelayedEvent& noteOn, int offset)
{
    const auto due = noteOn.due;
    const auto knownLength = noteOn.lengthKnownAt (due);
    const auto length = knownLength >= 0 ? knownLength : windowSamples;
    const auto continues = phraseContinuesAfter (due, due + phrase.gapSamples (sampleRate) + length);

    phrase.noteOn (due, midi::numberOf (noteOn.message), noteOn.noteId, length, continues, sampleRate);
    lanes.updatePhraseController (out, offset);
}
} // namespace vellicor
