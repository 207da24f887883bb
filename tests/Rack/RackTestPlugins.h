#pragma once

#include "Rack/InstrumentRack.h"

#include "InProgramFormat.h"
#include "TestPlugins.h"
#include "plugins/PluginDefaults.h"
#include "plugins/TestTone.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** Test plug-ins for the rack suites, loaded from their built bundles through JUCE's VST3 hosting and
    installed with setPlugin, as the rack's own loading does. Load on the message thread. */
namespace racktest
{
using testplugins::apply;
using testplugins::load;
using testplugins::recorderBundle;
using testplugins::Settings;
using testplugins::testPluginBundle;

/** A saved rack entry ("INSTRUMENT" or "INSERT") with the given description and state texts. */
juce::ValueTree rackEntry (vellicor::InstrumentRack::PluginRole role, const juce::String& description,
                           const juce::String& state);

/** A plug-in instance inside the test process itself, cheap to create: stereo out, renders silence.
    Built with the tests, so ThreadSanitizer sees everything it does. */
class SilentInstance : public PluginDefaults<juce::AudioPluginInstance>
{
public:
    SilentInstance()
        : SilentInstance (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    explicit SilentInstance (const BusesProperties& buses)
        : PluginDefaults (buses)
    {
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }
    const juce::String getName() const override { return "Silent"; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioPluginInstance::processBlock;
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** In-process instrument: the test plug-ins' TestTone. */
class ToneInstance : public SilentInstance
{
public:
    explicit ToneInstance (const TestPluginSettings& settingsToUse);
    void prepareToPlay (double newSampleRate, int) override { tone.prepare (newSampleRate); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    TestPluginSettings settings;
    TestTone tone;
};

/** In-process stereo insert: each channel times gain. */
class GainInstance : public SilentInstance
{
public:
    explicit GainInstance (float gainToUse);
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;

private:
    float gain;
};

/** Behaves towards the message thread as JUCE's hosted VST3 plug-ins do: it takes the message manager lock
    while it prepares, and is cleaned up on the message thread when deleted elsewhere. */
class MessageThreadInstance : public SilentInstance
{
public:
    using SilentInstance::SilentInstance;
    ~MessageThreadInstance() override;
    void prepareToPlay (double, int) override;
};

/** A plug-in format inside the test process, for loading through the rack's format manager without plug-in
    modules. The description's name picks what a creation gives:

    - "Synth": an instrument with a stereo output.
    - "Fx": an insert with stereo input and output.
    - "NoBuses": no audio buses at all.
    - "NoBusesAtFirst": no buses the first time this format creates it, stereo in and out afterwards.
    - "Fail": nothing, and an empty error text. "FailWithText": nothing, and the text "Broken plug-in".
    - "SynthWithWarning": an instrument, with the text "Warning".

    Instances keep the state they are given (the number of setStateInformation calls is counted), describe
    themselves so that their descriptions load again, and treat the message thread as JUCE's hosted VST3
    plug-ins do (MessageThreadInstance; they also take the message manager lock for their state). With
    deferCreation set, creations wait until the test calls completeDeferred, which may be after the format
    is gone, as a slow plug-in's creation may end after its host let go. */
class InProcessFormat : public testplugins::InProgramFormat
{
public:
    static constexpr auto formatName = "InProcess";

    /** Shared with the test, since the rack's format manager owns the format. Message thread only, but
        the counts, which any thread may read. */
    struct Record
    {
        std::atomic<int> created { 0 };
        std::atomic<int> alive { 0 };
        std::atomic<int> statesSet { 0 };
        int noBusesAtFirstMade = 0;
        bool deferCreation = false;
        std::vector<std::function<void()>> deferred;

        /** Runs the creations held back so far; returns how many. */
        int completeDeferred();
    };

    explicit InProcessFormat (std::shared_ptr<Record> recordToUse)
        : InProgramFormat (formatName)
        , record (std::move (recordToUse))
    {
    }

    static juce::PluginDescription describe (const juce::String& name)
    {
        return testplugins::InProgramFormat::describe (formatName, name);
    }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback) override;

    std::shared_ptr<Record> record;
};

/** Adds an in-process format to the rack and returns its record. */
std::shared_ptr<InProcessFormat::Record> addInProcessFormat (vellicor::InstrumentRack& rack);

/** 16 slot MIDI buffers, as block processing hands them to the rack. */
using SlotMidi = std::array<juce::MidiBuffer, vellicor::numSlots>;

juce::MidiMessage noteOn (int channel, int note, int velocity);

/** Renders one block of numSamples into a cleared stereo buffer, as block processing does. */
juce::AudioBuffer<float> renderBlock (vellicor::InstrumentRack& rack, SlotMidi& midi, int numSamples,
                                      juce::AudioPlayHead* playHead = nullptr);

/** Holds a rack's lock from another thread for as long as it lives. */
class LockHolder
{
public:
    explicit LockHolder (vellicor::InstrumentRack& rack);
    ~LockHolder();

private:
    juce::WaitableEvent locked, done;
    std::thread thread;
};
} // namespace racktest
