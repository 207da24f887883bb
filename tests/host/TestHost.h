#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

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

/** One event that a hosted VhRecorder received: its sample time on the recorder's clock (the samples it
    processed before, plus the event's place in its block) and its bytes in lower-case hex. */
struct RecordedEvent
{
    juce::int64 time;
    juce::String bytes;

    bool operator== (const RecordedEvent& other) const { return time == other.time && bytes == other.bytes; }
};

using RecordedEvents = std::vector<RecordedEvent>;

/** The events in a VhRecorder's state as the rack saves it in a slot entry (its text of the block that
    JUCE's VST3 hosting writes for the recorder); none when the text holds no recording. */
RecordedEvents recordedEvents (const juce::String& slotStateText);

/** What the VhRecorder that is the instrument of the slot (0-based) has received so far, read from the
    plug-in's current state. */
RecordedEvents recordedEvents (juce::AudioPluginInstance& plugin, int slot);

/** Runs the host's message loop until done() holds, for at most timeoutMs; returns done(). The
    default leaves room for sanitizer builds on slow machines: it is spent only when a test fails. */
bool waitUntil (const std::function<bool()>& done, int timeoutMs = 120000);

bool allFinite (const juce::AudioBuffer<float>& buffer);
bool isSilent (const juce::AudioBuffer<float>& buffer);
} // namespace testhost
