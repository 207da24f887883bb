/*
 * Keeps per-channel due times that order a slot's note events. noteOnFloor turns the latest
 * keyswitch and the note's last note-off into the earliest due for a new note-on; the other
 * methods record those times, and entryRaised moves them when an entry is pushed later.
 */
#include "NoteSchedule.h"

#include <algorithm>

namespace vellicor
{
void NoteSchedule::reset()
{
    for (auto& channel : heldNotes)
        channel.fill ({});

    for (auto& channel : lastNoteOffDue)
        channel.fill (0);

    keyswitchDue.fill (0);
}

void NoteSchedule::keyswitchScheduled (int channelIndex, std::int64_t due)
{
    auto& latest = keyswitchDue[(size_t)channelIndex];
    latest = std::max (latest, due);
}

std::int64_t NoteSchedule::noteOnFloor (int channelIndex, int note) const
{
    // Example: keyswitch due 500, last note-off 800, floor 801.
    return std::max (keyswitchDue[(size_t)channelIndex], lastNoteOffDue[(size_t)channelIndex][(size_t)note]) + 1;
}

void NoteSchedule::noteOffScheduled (int channelIndex, int note, std::int64_t due)
{
    lastNoteOffDue[(size_t)channelIndex][(size_t)note] = due;
}

void NoteSchedule::entryRaised (MidiBytes message, std::int32_t noteId, std::int64_t due, int lowNote)
{
    if (noteId == 0)
        return;

    const auto ch = (size_t)midi::channelIndexOf (message);
    const auto note = midi::numberOf (message);

    if (midi::isNoteOn (message))
    {
        auto& held = heldNotes[ch][(size_t)note];

        if (held.noteId == noteId)
            held.due = due;

        if (note < lowNote)
            keyswitchDue[ch] = std::max (keyswitchDue[ch], due);
    }
    else if (midi::isNoteOff (message))
    {
        auto& last = lastNoteOffDue[ch][(size_t)note];
        last = std::max (last, due);
    }
}
} // namespace vellicor
