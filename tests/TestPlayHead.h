#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** A transport that a test starts and stops, and whose position it advances; at 120 BPM. Any thread
    may set it while the audio thread reads it. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (timeInSamples.load());
        info.setTimeInSeconds ((double)timeInSamples.load() / sampleRate.load());
        info.setBpm (120.0);
        return info;
    }

    std::atomic<bool> playing { true };
    std::atomic<juce::int64> timeInSamples { 0 };
    std::atomic<double> sampleRate { 44100.0 };
};
