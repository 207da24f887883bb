#pragma once

#include "Common/Constants.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vellicor
{
/** What a capture record shows. */
enum MonitorEventKind : std::uint8_t
{
    controllerIn = 0,
    controllerOut = 1,
    noteOnOut = 2,
    noteOffOut = 3
};

/** One 16-byte record of the capture ring. */
struct MonitorEvent
{
    std::int64_t time = 0;
    std::uint8_t kind = 0;
    std::uint8_t number = 0; // controller number, 128 for pitch bend, or note number
    std::uint8_t value = 0;  // controller value, upper seven bits of pitch bend, or velocity
    std::uint8_t channel = 1;
};

static_assert (sizeof (MonitorEvent) == 16, "the capture ring holds 16-byte records");

/** The monitor block: the audio thread writes, the monitor tab reads through the single-producer
    single-consumer fifo. Neither side ever waits: a full ring drops the record. */
struct MonitorCapture
{
    static constexpr int capacity = 16384;
    static constexpr int pitchBendNumber = 128;

    /** Which controllers are recorded: 0..127, and 128 for pitch bend. */
    using ControllerFlags = std::array<bool, pitchBendNumber + 1>;

    // Writer side, audio thread.

    /** The monitored slot as the reader last chose it, limited to a real slot. */
    int slotToCapture() const;

    /** Records the flagged controllers and pitch bend of the host's MIDI, at time + position. */
    void captureInput (const juce::MidiBuffer& hostMidi, const ControllerFlags& flags, std::int64_t time);

    /** Records the notes and the flagged controllers and pitch bend a slot receives, at time + position. */
    void captureOutput (const juce::MidiBuffer& slotMidi, const ControllerFlags& flags, std::int64_t time);

    // Reader side, message thread.

    /** Moves up to maxRecords unread records into destination, oldest first, and hands their places back
        to the writer. Returns how many were moved. */
    int read (MonitorEvent* destination, int maxRecords);

    /** Audio thread advances it once per block; the reader may read it at any time. */
    std::atomic<std::int64_t> sampleClock { 0 };
    /** prepare writes it, the reader turns seconds into samples with it. */
    std::atomic<double> sampleRate { 44100.0 };
    /** The reader switches it; the audio thread reads it once per block. */
    std::atomic<bool> captureEnabled { false };
    /** The reader chooses it; the audio thread reads it once per block. */
    std::atomic<int> monitoredSlot { 0 };
    /** Writer and reader each move their own end, through its prepare and finished calls only. */
    juce::AbstractFifo fifo { capacity };
    /** A record belongs to the writer until the fifo publishes it, then to the reader until it is read. */
    std::array<MonitorEvent, capacity> events {};

private:
    /** Records m as a record of the given kind when it is a flagged controller or pitch bend; returns
        whether it was one. */
    bool captureController (const juce::MidiMessageMetadata& m, const ControllerFlags& flags, std::int64_t at,
                            MonitorEventKind kind);

    /** Writes one record when the ring has room; returns false when it was full and the record is lost. */
    bool push (const MonitorEvent& record);
};
} // namespace vellicor
