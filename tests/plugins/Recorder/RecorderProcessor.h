#pragma once

#include "Common/MidiBytes.h"
#include "plugins/PluginDefaults.h"

#include <array>
#include <cstdint>

/** A test instrument that records every MIDI event it receives and answers notes with a known signal.

    Each event is kept with its sample time: the samples this instance processed before the block,
    plus the event's position in the block. getStateInformation returns the recording, so a test that
    hosts this plug-in inside another one reads back, through the host's saved state, what the
    instance was sent. While notes sound the output is, per sounding note, 0.25 * velocity / 127 on
    the left channel and 0.25 * note / 127 on the right one.
*/
class RecorderProcessor : public PluginDefaults<juce::AudioProcessor>
{
public:
    RecorderProcessor();

    const juce::String getName() const override { return "VhRecorder"; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Recording capacity; processing never allocates, so events beyond it are counted, not kept. */
    static constexpr int maxEvents = 1 << 16;
    static constexpr int maxEventBytes = 14;

private:
    struct Event
    {
        std::int64_t time = 0;
        std::uint16_t size = 0;
        std::uint8_t bytes[maxEventBytes] {};
    };

    void updateLevels();
    /** Follows a note or all-notes-off message in sounding; false for any other message. */
    bool updateSounding (vellicor::MidiBytes bytes);

    juce::SpinLock lock;
    std::vector<Event> events;
    int numEvents = 0;
    int numDropped = 0;
    std::int64_t samplesProcessed = 0;
    std::array<std::array<std::uint8_t, 128>, 16> sounding {};
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecorderProcessor)
};
