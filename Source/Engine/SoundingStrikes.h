#pragma once

#include "Common/MidiBytes.h"

#include <array>
#include <cstdint>

namespace vellicor
{
/** Which strike of each channel and note sounds in the slot's output.

    A note struck again while it sounds ends the earlier strike, whose own note-off never comes (the
    note-off that follows belongs to the repeat), so lanes never wait on it and the phrase note count
    stays balanced. Strikes are told apart by their note ids, which follow the input's order, because an
    ensemble offset can dispatch a repeat before the strike it repeats: that earlier strike is then over
    by the time it goes out. Audio thread only.
*/
class SoundingStrikes
{
public:
    SoundingStrikes() { reset(); }

    void reset();

    struct Dispatched
    {
        std::int32_t ends = 0;   // the sounding earlier strike this one ends, 0 none
        bool superseded = false; // a later strike of the note went out first: this one ends at once
    };

    /** A note-on with this note id was dispatched. */
    Dispatched noteOnDispatched (int channelIndex, int note, std::int32_t noteId);

    /** A note-off with this note id (0 none) was dispatched. */
    void noteOffDispatched (int channelIndex, int note, std::int32_t noteId);

private:
    struct Strikes
    {
        std::int32_t latest = 0;   // the note id of the latest strike in input order dispatched, 0 none
        std::int32_t sounding = 0; // latest, while its note-off has not been dispatched; else 0
    };

    std::array<std::array<Strikes, midi::numNotes>, midi::numChannels> strikes;
};
} // namespace vellicor
