#pragma once

#include "Common/MidiBytes.h"
#include "HeldNote.h"

#include <array>
#include <cstdint>

namespace vellicor
{
/** The per-note facts that schedule a slot's notes as they come in: the input notes that are sounding,
    the due time of each note's last note-off and of each channel's latest keyswitch. A note-on is never
    due before one sample after the latest keyswitch of its channel, nor before one sample after the
    previous note-off of the same note; a note-off keeps its note's played length. Audio thread only.
*/
class NoteSchedule
{
public:
    NoteSchedule() { reset(); }

    /** Every note silent, every floor at 0. */
    void reset();

    HeldNote& heldNote (int channelIndex, int note) { return heldNotes[(size_t)channelIndex][(size_t)note]; }

    /** A keyswitch note-on is due then: every later note-on of its channel waits for it. */
    void keyswitchScheduled (int channelIndex, std::int64_t due);

    /** The earliest due time a note-on of this channel and note may take. */
    std::int64_t noteOnFloor (int channelIndex, int note) const;

    /** A note-off of this channel and note is due then. */
    void noteOffScheduled (int channelIndex, int note, std::int64_t due);

    /** An entry of a note's own was raised to wait for its predecessor: its note-off still follows it
        by the played length, and the next strike of the note follows that note-off. */
    void entryRaised (MidiBytes message, std::int32_t noteId, std::int64_t due, int lowNote);

private:
    friend struct SlotEngineTestAccess;

    std::array<std::array<HeldNote, midi::numNotes>, midi::numChannels> heldNotes;
    std::array<std::array<std::int64_t, midi::numNotes>, midi::numChannels> lastNoteOffDue;
    std::array<std::int64_t, midi::numChannels> keyswitchDue;
};
} // namespace vellicor
