#pragma once

#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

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

/** Random host MIDI for one block, of every kind a host may send (randommidi::Mix::everyKind), at
    positions inside the block. */
juce::MidiBuffer randomMidi (juce::Random& random, int numSamples, int numEvents);

using testhost::cleanOutput;
using testhost::isSilent;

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

/** A host's audio thread: from its construction until stop, it processes blocks of varying sizes
    (BlockSizes) with up to maxEventsPerBlock random events each, and counts the blocks whose output is
    not clean. */
class AudioThread
{
public:
    AudioThread (Instance& instance, juce::int64 randomSeed, int maxEventsPerBlock);
    ~AudioThread();

    /** Returns once the thread has processed its last block; from any thread. */
    void stop();

    int blocks() const { return numBlocks.load(); }
    int failures() const { return numFailures.load(); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<bool> stopped { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<int> numFailures { 0 };
    std::thread thread;
};

/** A torture case: traced with its seed, with a random source seeded with it. */
class SeededTest : public ::testing::Test
{
protected:
    const ::testing::ScopedTrace seedTracing { __FILE__, __LINE__, seedTrace() };
    juce::Random random { seed() };
};

/** A torture case run with each Rack (see VH_TORTURE_SUITE_FOR_EACH_RACK). */
class EachRackTest : public SeededTest, public ::testing::WithParamInterface<Rack>
{
};
} // namespace torture

/** Declares the torture suite Suite, whose every case runs with an empty rack and with recorders in
    several slots. */
#define VH_TORTURE_SUITE_FOR_EACH_RACK(Suite)                                                                          \
    class Suite : public torture::EachRackTest                                                                         \
    {                                                                                                                  \
    };                                                                                                                 \
    INSTANTIATE_TEST_SUITE_P (EmptyRackAndRecorders, Suite,                                                            \
                              ::testing::Values (torture::Rack::empty, torture::Rack::recorders), torture::rackName)
