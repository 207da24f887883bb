#include "SlotEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t ensembleSeedMultiplier = 0x9E3779B9u;
constexpr std::uint32_t ensembleSeedOffset = 0x51ED2705u;

// Messages are classified on their raw bytes; a message too short for its status is passed on as it
// is, and data bytes index the note tables only through their low seven bits.
bool hasStatus (const juce::MidiMessage& m, int status)
{
    return m.getRawDataSize() >= 3 && (m.getRawData()[0] & 0xF0) == status;
}

bool isNoteOn (const juce::MidiMessage& m)
{
    return hasStatus (m, 0x90) && m.getRawData()[2] != 0;
}

bool isNoteOff (const juce::MidiMessage& m)
{
    return hasStatus (m, 0x80) || (hasStatus (m, 0x90) && m.getRawData()[2] == 0);
}

int channelIndexOf (const juce::MidiMessage& m)
{
    return m.getRawData()[0] & 0x0F;
}

int noteOf (const juce::MidiMessage& m)
{
    return m.getRawData()[1] & 0x7F;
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
    , storage ((size_t)capacity)
{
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
    if (event.data[0] == 0xF0)
    {
        out.addEvent (event.data, event.numBytes, position);
        return;
    }

    const juce::MidiMessage message (event.data, event.numBytes, (double)position);
    const auto inputTime = clock + position;
    auto due = inputTime + windowSamples;
    std::int32_t noteId = 0;

    if (isNoteOn (message))
    {
        noteId = nextNoteId;
        // Note id 0 means "no note", so a counter that wraps skips it.
        nextNoteId = (std::int32_t) ((std::uint32_t)nextNoteId + 1u);

        if (nextNoteId == 0)
            nextNoteId = 1;

        const auto ch = channelIndexOf (message);
        const auto note = noteOf (message);

        if (note < phrase.lowNote.load())
        {
            keyswitchDue[(size_t)ch] = std::max (keyswitchDue[(size_t)ch], due);
        }
        else
        {
            const auto maxOffset = std::llround ((double)timingVarMs.load() * 0.001 * sampleRate);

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
            auto& earlier = queue.storage[(size_t)held.queueIndex];

            if (earlier.noteId == held.noteId)
                earlier.length = inputTime - held.inputTime;
        }

        held = { noteId, inputTime, queue.tail, due };
    }
    else if (isNoteOff (message))
    {
        const auto ch = channelIndexOf (message);
        const auto note = noteOf (message);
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
                auto& noteOnEntry = queue.storage[(size_t)held.queueIndex];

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
        const auto dropped = std::move (queue.storage[(size_t)queue.head]);
        queue.head = (queue.head + 1) & queue.mask;
        --queue.count;

        if (isNoteOff (dropped.message))
            dispatchNoteOff (dropped, out, position);
    }

    // Copy-assigning releases whatever a forgotten entry may still hold; every later move only lands on
    // entries that were just moved from.
    const auto newIndex = queue.tail;
    auto& slot = queue.storage[(size_t)newIndex];
    slot.message = message;
    slot.due = due;
    slot.noteId = noteId;
    slot.length = -1;
    queue.tail = (queue.tail + 1) & queue.mask;
    ++queue.count;

    // Ordered insert from the tail, as if swapping backwards at most maxInsertSwaps times: equal due
    // times keep their arrival order. The entries passed over move up by one place each.
    auto index = newIndex;
    int swaps = 0;
    const auto dueBefore = [this] (int i) { return queue.storage[(size_t)((i - 1) & queue.mask)].due; };

    if (index != queue.head && dueBefore (index) > due)
    {
        auto incoming = std::move (slot);

        do
        {
            const auto previous = (index - 1) & queue.mask;
            queue.storage[(size_t)index] = std::move (queue.storage[(size_t)previous]);
            updateQueueIndex (index);
            index = previous;
            ++swaps;
        } while (index != queue.head && swaps < maxInsertSwaps && dueBefore (index) > due);

        queue.storage[(size_t)index] = std::move (incoming);
    }

    if (swaps == maxInsertSwaps && index != queue.head)
    {
        const auto& before = queue.storage[(size_t)((index - 1) & queue.mask)];
        auto& entry = queue.storage[(size_t)index];

        if (entry.due < before.due)
        {
            entry.due = before.due;
            keepNoteRulesAfterRaise (entry);
        }
    }

    updateQueueIndex (index);
}

// A note-on or note-off that had to wait for its predecessor still keeps the note rules: its note-off
// follows it by the played length, and the next strike of the same note follows that note-off.
void SlotEngine::keepNoteRulesAfterRaise (const DelayedEvent& entry)
{
    if (entry.noteId == 0)
        return;

    const auto ch = (size_t)channelIndexOf (entry.message);
    const auto note = (size_t)noteOf (entry.message);

    if (isNoteOn (entry.message))
    {
        auto& held = heldNotes[ch][note];

        if (held.noteId == entry.noteId)
            held.due = entry.due;

        if ((int)note < phrase.lowNote.load())
            keyswitchDue[ch] = std::max (keyswitchDue[ch], entry.due);
    }
    else if (isNoteOff (entry.message))
    {
        lastNoteOffDue[ch][note] = std::max (lastNoteOffDue[ch][note], entry.due);
    }
}

void SlotEngine::updateQueueIndex (int index)
{
    const auto& entry = queue.storage[(size_t)index];

    if (entry.noteId == 0 || ! isNoteOn (entry.message))
        return;

    auto& held = heldNotes[(size_t)channelIndexOf (entry.message)][(size_t)noteOf (entry.message)];

    if (held.noteId == entry.noteId)
        held.queueIndex = index;
}

void SlotEngine::runUntil (int numSamples, juce::MidiBuffer& out)
{
    const auto blockEnd = clock + numSamples;
    const auto phraseOn = phrase.enabled.load();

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
            const auto entry = std::move (queue.fromHead (0));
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

    if (hasStatus (message, 0xB0))
    {
        handleController (out, message, offset);
    }
    else if (hasStatus (message, 0xE0))
    {
        handlePitchBend (out, message, offset);
    }
    else if (isNoteOn (message) && entry.noteId != 0)
    {
        if (noteOf (message) >= phrase.lowNote.load())
            detectPhrase (entry, out, offset);

        startLongNote (entry, out, offset);
        out.addEvent (message, offset);
    }
    else if (isNoteOff (message))
    {
        dispatchNoteOff (entry, out, offset);
    }
    else
    {
        out.addEvent (message, offset);
    }
}

void SlotEngine::dispatchNoteOff (const DelayedEvent& entry, juce::MidiBuffer& out, int offset)
{
    if (longNote.active && entry.noteId != 0 && entry.noteId == longNote.noteId)
        endLongNote (entry, out, offset);

    if (noteOf (entry.message) >= phrase.lowNote.load())
        countPhraseNoteOff (entry);

    out.addEvent (entry.message, offset);
}

// Lane and phrase shaping. Until the shaping is in place, the lanes draw nothing, no phrase envelope
// is kept, and controllers and pitch bend pass through unchanged.

void SlotEngine::laneTick (juce::MidiBuffer&, std::int64_t) {}

void SlotEngine::updatePhraseController (juce::MidiBuffer&, int) {}

void SlotEngine::detectPhrase (const DelayedEvent&, juce::MidiBuffer&, int) {}

void SlotEngine::startLongNote (const DelayedEvent&, juce::MidiBuffer&, int) {}

void SlotEngine::endLongNote (const DelayedEvent&, juce::MidiBuffer&, int) {}

void SlotEngine::countPhraseNoteOff (const DelayedEvent&) {}

void SlotEngine::handleController (juce::MidiBuffer& out, const juce::MidiMessage& message, int offset)
{
    out.addEvent (message, offset);
}

void SlotEngine::handlePitchBend (juce::MidiBuffer& out, const juce::MidiMessage& message, int offset)
{
    out.addEvent (message, offset);
}
