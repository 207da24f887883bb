#pragma once

#include "TestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

/** What the torture suites share: a reproducible seed, the message thread, random host input and the
    checks every block's output must pass. */
namespace torture
{
/** The seed every torture case starts from: VH_TORTURE_SEED when set, else a fixed one. */
juce::int64 seed();

/** "seed N (VH_TORTURE_SEED=N repeats this run)", for SCOPED_TRACE, so a failure names its seed. */
std::string seedTrace();

/** Runs fn on the message thread and returns when it has finished (at once on the message thread). */
void onMessageThread (const std::function<void()>& fn);

/** Random host MIDI for one block: notes, controllers, pitch bend, pressure, program changes and now
    and then system exclusive, at positions inside the block. */
juce::MidiBuffer randomMidi (juce::Random& random, int numSamples, int numEvents);

/** Every sample is finite and no sample is denormal. */
::testing::AssertionResult cleanOutput (const juce::AudioBuffer<float>& buffer);
::testing::AssertionResult silentOutput (const juce::AudioBuffer<float>& buffer);

/** A normalised value a host may send: mostly random, often one of the ends or the middle. */
float randomNormalisedValue (juce::Random& random);

/** Sets the parameter as a host does, to a random value: normalised, or through a text (the parameter's
    own text for a random value, or a text that means nothing). */
void setRandomly (juce::AudioProcessorParameter& parameter, juce::Random& random);

/** The plug-in's automatable parameters with random values, set as setRandomly does. */
void randomiseParameters (juce::AudioPluginInstance& instance, juce::Random& random);

/** Blocks of varying sizes, none above maxBlockSize. */
class BlockSizes
{
public:
    BlockSizes (juce::Random& randomToUse, int maxBlockSizeToUse)
        : random (randomToUse)
        , maxBlockSize (maxBlockSizeToUse)
    {
    }

    int next();

private:
    juce::Random& random;
    int maxBlockSize;
};

/** What the rack holds while a case runs: nothing, or VhRecorder instruments in several slots, loaded
    through a state as a saved project loads them. */
enum class Rack
{
    empty,
    recorders
};

std::string rackName (const ::testing::TestParamInfo<Rack>& info);

/** The slots that hold a recorder in a Rack::recorders case. */
constexpr int recorderSlots[] = { 0, 5, 10, 15 };

/** An instance of VellicorHost prepared for sampleRate and maxBlockSize, with a play head; with
    Rack::recorders the recorders are installed before the constructor returns (plugin is empty when
    they did not load). */
struct Instance
{
    Instance (double sampleRate, int maxBlockSize, Rack rack = Rack::empty);
    ~Instance();

    /** Processes one block of n samples (at most maxBlockSize) with the given MIDI; returns the output. */
    const juce::AudioBuffer<float>& process (int n, juce::MidiBuffer& midi);
    const juce::AudioBuffer<float>& process (int n);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    testhost::TestPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    int maxBlockSize;
};
} // namespace torture
