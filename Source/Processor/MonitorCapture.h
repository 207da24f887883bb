#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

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
    single-consumer fifo. */
struct MonitorCapture
{
    static constexpr int capacity = 16384;

    std::atomic<std::int64_t> sampleClock { 0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> captureEnabled { false };
    std::atomic<int> monitoredSlot { 0 };
    juce::AbstractFifo fifo { capacity };
    std::array<MonitorEvent, capacity> events {};
};
