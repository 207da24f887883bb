#pragma once

#include "TestPlayHead.h"
#include "TestPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

/** A minimal VST3 host for black-box tests: it scans a bundle, creates instances and drives them the
    way a DAW does, through JUCE's VST3 hosting only. */
namespace testhost
{
using testplugins::recorderBundle;
using testplugins::scan;
using testplugins::vellicorBundle;

/** The description of VhRecorder, as a saved rack entry holds it; empty when the bundle does not scan. */
juce::String recorderDescription();

/** The recording in a VhRecorder's saved rack entry: the state text is the rack's form of the block that
    JUCE's VST3 hosting writes for the recorder, whose own state is a "RECORDER" element with an "E"
    child per event received ("t" its sample time, "d" its bytes in hex). Null for any other state. */
std::unique_ptr<juce::XmlElement> recordingOf (const juce::String& entryState);

/** One event that a hosted VhRecorder received: its sample time on the recorder's clock (the samples it
    processed before, plus the event's place in its block) and its bytes in lower-case hex. */
struct RecordedEvent
{
    juce::int64 time;
    juce::String bytes;

    bool operator== (const RecordedEvent& other) const { return time == other.time && bytes == other.bytes; }
};

using RecordedEvents = std::vector<RecordedEvent>;

/** The events in a VhRecorder's saved rack entry, in the order received; none for any other state. */
RecordedEvents recordedEvents (const juce::String& entryState);

/** What the VhRecorder that is the instrument of the slot (0-based) has received so far, read from the
    plug-in's current state. */
RecordedEvents recordedEvents (juce::AudioPluginInstance& plugin, int slot);

using ::TestPlayHead;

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

::testing::AssertionResult allFinite (const juce::AudioBuffer<float>& buffer);
/** Every sample is finite and no sample is denormal. */
::testing::AssertionResult cleanOutput (const juce::AudioBuffer<float>& buffer);
::testing::AssertionResult isSilent (const juce::AudioBuffer<float>& buffer);
} // namespace testhost
