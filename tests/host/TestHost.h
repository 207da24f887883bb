#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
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

/** The plug-in's own state block, as JUCE's VST3 hosting carries it: the component's state inside the
    instance's state (JUCE's VST3 client appends its private data to the block). */
juce::MemoryBlock pluginState (juce::AudioPluginInstance& instance);

/** Hands the plug-in a state block of its own, as a host opening a project does. */
void setPluginState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block);

/** A state block of the framework's binary XML form holding the tree. */
juce::MemoryBlock binaryXml (const juce::ValueTree& tree);

/** The tree inside a state block of the framework's binary XML form; invalid when there is none. */
juce::ValueTree treeOf (const juce::MemoryBlock& block);

bool allFinite (const juce::AudioBuffer<float>& buffer);
bool isSilent (const juce::AudioBuffer<float>& buffer);
} // namespace testhost
