#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** A minimal VST3 host for black-box tests: it scans a bundle, creates instances and drives them the
    way a DAW does, through JUCE's VST3 hosting only. */
namespace testhost
{
juce::File vellicorBundle();
juce::File recorderBundle();

/** A play head whose transport a test controls. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    std::atomic<bool> playing { true };
    std::atomic<juce::int64> timeInSamples { 0 };
    std::atomic<double> sampleRate { 44100.0 };
};

/** The descriptions a bundle offers, as a DAW's scan finds them. */
juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle);

/** Creates an instance of the bundle's first plug-in and prepares it with a stereo output. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& bundle, double sampleRate, int blockSize);

/** The plug-in's own automatable parameters, in the host's order, without the wrapper's bypass. */
juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

/** Renders numSamples in blocks of blockSize (the last one may be shorter), taking the events of midi
    at their absolute sample positions, and returns the output. The play head, if given, advances. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::MidiBuffer& midi, int numSamples,
                                 int blockSize, TestPlayHead* playHead = nullptr);

bool allFinite (const juce::AudioBuffer<float>& buffer);
bool isSilent (const juce::AudioBuffer<float>& buffer);
} // namespace testhost
