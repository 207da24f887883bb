#pragma once

#include "Common/MidiBytes.h"

#include <cstdint>

namespace vellicor
{
/** One MIDI message waiting in the look-ahead queue, as the engine reads it. The message's bytes stay
    valid while the event waits and while it is dispatched, until the queue takes in the next event. */
struct DelayedEvent
{
    MidiBytes message;
    std::int64_t due = 0;
    std::int32_t noteId = 0;    // 0 = none
    std::int64_t length = -1;   // note-on only: samples to its note-off, -1 until that is scheduled
    std::int64_t inputTime = 0; // the engine time at which it came in

    // What the host's block size lets into the queue early must not change what a decision at an engine
    // time sees: a decision at time t looks only at input that came in by t, so an export renders the
    // same at any block size.
    bool cameInBy (std::int64_t time) const { return inputTime <= time; }

    /** A note-on's length as far as the input up to time tells it; -1 while its note-off is to come. */
    std::int64_t lengthKnownAt (std::int64_t time) const
    {
        return length >= 0 && inputTime + length <= time ? length : -1;
    }
};
} // namespace vellicor
