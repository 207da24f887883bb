#pragma once

#include "Rack/InstrumentRack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

/** Test plug-ins for the rack suites, loaded from their built bundles through JUCE's VST3 hosting and
    installed with setPlugin, as the rack's own loading does. Load on the message thread. */
namespace racktest
{
/** A variant of the test plug-in (tests/plugins/TestPlugin), e.g. "VhTestSynth". */
juce::File testPluginBundle (const juce::String& variant);
juce::File recorderBundle();

/** A fresh, unprepared instance of the bundle's plug-in. */
std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle);
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& variant);

struct Settings
{
    float gain = 0.5f;
    bool swap = false;
    float dcLeft = 0.0f;
    float dcRight = 0.0f;
    int cost = 0;
};

/** Sets a test plug-in's parameters through the host side; they apply from its next block. */
void apply (juce::AudioPluginInstance& instance, const Settings& settings);

/** A plug-in instance in the test process itself, cheap to create: stereo out, renders silence. */
class SilentInstance : public juce::AudioPluginInstance
{
public:
    SilentInstance()
        : juce::AudioPluginInstance (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }
    const juce::String getName() const override { return "Silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** 16 slot MIDI buffers, as block processing hands them to the rack. */
using SlotMidi = std::array<juce::MidiBuffer, InstrumentRack::numSlots>;

juce::MidiMessage noteOn (int channel, int note, int velocity);

/** Renders one block of numSamples into a cleared stereo buffer, as block processing does. */
juce::AudioBuffer<float> renderBlock (InstrumentRack& rack, SlotMidi& midi, int numSamples,
                                      juce::AudioPlayHead* playHead = nullptr);

/** Holds a rack's lock from another thread for as long as it lives. */
class LockHolder
{
public:
    explicit LockHolder (InstrumentRack& rack);
    ~LockHolder();

private:
    juce::WaitableEvent locked, done;
    std::unique_ptr<juce::Thread> thread;
};
} // namespace racktest
