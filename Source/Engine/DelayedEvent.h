#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vellicor
{
/** One MIDI message waiting in the look-ahead queue. */
struct DelayedEvent
{
    /** The timestamp is the engine time at which the event came in (a double holds it exactly). */
    juce::MidiMessage message;
    std::int64_t due = 0;
    std::int32_t noteId = 0;  // 0 = none
    std::int64_t length = -1; // note-on only: samples to its note-off, -1 until that is scheduled

    std::int64_t inputTime() const { return (std::int64_t)message.getTimeStamp(); }

    // What the host's block size lets into the queue early must not change what a decision at an engine
    // time sees: a decision at time t looks only at input that came in by t, so an export renders the
    // same at any block size.
    bool cameInBy (std::int64_t time) const { return inputTime() <= time; }

    /** A note-on's length as far as the input up to time tells it; -1 while its note-off is to come. */
    std::int64_t lengthKnownAt (std::int64_t time) const
    {
        return length >= 0 && inputTime() + length <= time ? length : -1;
    }
};
} // namespace vellicor
