#pragma once

#include "Common/MidiBytes.h"

#include <array>
#include <cstdint>

namespace vellicor
{
/** Which strike of each channel and note sounds in the slot's output. A note struck again while it
    sounds ends the earlier strike, whose own note-off never comes (the note-off that follows belongs to
    the repeat), so lanes never wait on it and the phrase note count stays balanced. Audio thread only.
*/
class SoundingStrikes
{
public:
    SoundingStrikes() { reset(); }

    void reset();

    /** A note-on with this note id was dispatched; returns the note id of the sounding strike it ends,
        0 when none sounded. */
    std::int32_t noteOnDispatched (int channelIndex, int note, std::int32_t noteId);

    /** A note-off with this note id (0 none) was dispatched. */
    void noteOffDispatched (int channelIndex, int note, std::int32_t noteId);

private:
    /** Note ids of the dispatched strikes whose note-off has not been dispatched yet (0 = none). */
    std::array<std::array<std::int32_t, midi::numNotes>, midi::numChannels> sounding;
};
} // namespace vellicor
