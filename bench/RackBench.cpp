// Renders 16 instances of the test instrument (VhTestSynth, a fixed cost per sample) four ways and prints
// the time per block:
//   (a) the 16 instances called directly in a loop, summed into one output: the floor;
//   (b) the rack, serially;  (c) the rack on the render pool;
//   (d) a juce::AudioProcessorGraph holding the same 16 instances, as a plain JUCE host would render them.
// Then the render workers' CPU time while the process is idle.
//
// Usage: RackBench [cost steps per sample, default 200] [seconds of audio per measurement, default 4]

#include "Rack/InstrumentRack.h"
#include "TestPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

using namespace vellicor;

namespace
{
constexpr int numInstances = numSlots;
constexpr double sampleRate = 44100.0;
constexpr int numRepeats = 3;
const int blockSizes[] = { 64, 128, 512 };

using Clock = std::chrono::steady_clock;

std::unique_ptr<juce::AudioPluginInstance> loadSynth (int cost)
{
    auto instance = testplugins::load ("VhTestSynth");

    if (instance != nullptr)
        testplugins::apply (*instance, testplugins::Settings().withCost (cost));

    return instance;
}

/** Every block: a note per instance at the first block, nothing after it, so the instruments keep sounding. */
void fillMidi (std::array<juce::MidiBuffer, numInstances>& midi, int block)
{
    for (int i = 0; i < numInstances; ++i)
    {
        midi[(size_t)i].clear();

        if (block == 0)
            midi[(size_t)i].addEvent (juce::MidiMessage::noteOn (1 + i, 48 + i, (juce::uint8)100), 0);
    }
}

/** The best of a few runs of render(block) over the given number of blocks, in microseconds per block. */
double timePerBlock (int numBlocks, const std::function<void (int)>& render)
{
    auto best = 1.0e30;

    for (int repeat = 0; repeat < numRepeats; ++repeat)
    {
        const auto start = Clock::now();

        for (int block = 0; block < numBlocks; ++block)
            render (block);

        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        best = std::min (best, elapsed.count() / numBlocks);
    }

    return best;
}

/** CPU seconds used so far by the threads with the given name. */
double cpuSecondsOfThreads (const juce::String& name)
{
    double total = 0.0;
    const auto ticks = (double)sysconf (_SC_CLK_TCK);

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;

        // Fields after the parenthesised command: state is field 3, utime 14, stime 15.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        total += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticks;
    }

    return total;
}

struct Figures
{
    double direct = 0, serial = 0, pool = 0, graph = 0;
};
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const auto cost = argc > 1 ? juce::jmax (0, atoi (argv[1])) : 200;
    const auto seconds = argc > 2 ? juce::jmax (0.1, atof (argv[2])) : 4.0;
    const auto cores = juce::SystemStats::getNumCpus();

    InstrumentRack rack;

    for (int i = 0; i < numInstances; ++i)
    {
        auto instance = loadSynth (cost);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot load %s\n",
                          testplugins::testPluginBundle ("VhTestSynth").getFullPathName().toRawUTF8());
            return 1;
        }

        rack.setPlugin (i, InstrumentRack::PluginRole::instrument, std::move (instance));
    }

    std::printf ("16 x VhTestSynth, %d steps of work per sample, %.1f s of audio per run (best of %d)\n", cost, seconds,
                 numRepeats);
    std::printf ("%d logical processors, %d render workers\n\n", cores, RenderPool::getShared()->getNumWorkers());

    std::map<int, Figures> figures;
    std::array<juce::MidiBuffer, numInstances> midi;

    for (auto& m : midi)
        m.ensureSize (4096);

    for (const auto blockSize : blockSizes)
    {
        auto& f = figures[blockSize];
        const auto numBlocks = (int)(seconds * sampleRate / blockSize);
        rack.prepare (sampleRate, blockSize, false);

        juce::AudioBuffer<float> output (2, blockSize);
        juce::AudioBuffer<float> scratch (2, blockSize);

        f.direct = timePerBlock (numBlocks,
                                 [&] (int block)
                                 {
                                     fillMidi (midi, block);
                                     output.clear();

                                     for (int i = 0; i < numInstances; ++i)
                                     {
                                         scratch.clear();
                                         rack.slots()[(size_t)i].instrument->processBlock (scratch, midi[(size_t)i]);
                                         output.addFrom (0, 0, scratch, 0, 0, blockSize);
                                         output.addFrom (1, 0, scratch, 1, 0, blockSize);
                                     }
                                 });

        const auto rackRun = [&] (int block)
        {
            fillMidi (midi, block);
            output.clear();
            rack.process (output, midi.data(), nullptr);
        };

        rack.setMulticore (false);
        f.serial = timePerBlock (numBlocks, rackRun);
        rack.setMulticore (true);
        f.pool = timePerBlock (numBlocks, rackRun);
    }

    // The rack renders nothing more; a graph gets instances of its own.
    rack.release();
    juce::AudioProcessorGraph graph;
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    const auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputNode));
    const auto audioOut = graph.addNode (std::make_unique<IO> (IO::audioOutputNode));
    const auto midiChannel = juce::AudioProcessorGraph::midiChannelIndex;

    {
        for (int i = 0; i < numInstances; ++i)
        {
            const auto node = graph.addNode (loadSynth (cost));
            graph.addConnection ({ { midiIn->nodeID, midiChannel }, { node->nodeID, midiChannel } });
            graph.addConnection ({ { node->nodeID, 0 }, { audioOut->nodeID, 0 } });
            graph.addConnection ({ { node->nodeID, 1 }, { audioOut->nodeID, 1 } });
        }
    }

    for (const auto blockSize : blockSizes)
    {
        auto& f = figures[blockSize];
        const auto numBlocks = (int)(seconds * sampleRate / blockSize);
        // Released first, so that the graph prepares its nodes again for the new block size.
        graph.releaseResources();
        graph.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> output (2, blockSize);
        juce::MidiBuffer graphMidi;

        f.graph = timePerBlock (numBlocks,
                                [&] (int block)
                                {
                                    graphMidi.clear();

                                    if (block == 0)
                                        for (int i = 0; i < numInstances; ++i)
                                            graphMidi.addEvent (
                                                juce::MidiMessage::noteOn (1 + i, 48 + i, (juce::uint8)100), 0);

                                    output.clear();
                                    graph.processBlock (output, graphMidi);
                                });
    }

    const auto ideal = (double)juce::jmin (cores, numInstances);
    std::printf ("block   (a) direct   (b) rack serial   (c) rack pool   (d) graph     "
                 "b/a     c/a     d/a   pool speed-up (of %.0f)\n",
                 ideal);

    for (const auto blockSize : blockSizes)
    {
        const auto& f = figures[blockSize];
        const auto speedUp = f.serial / f.pool;
        std::printf ("%5d  %8.1f us   %11.1f us   %9.1f us   %7.1f us   %5.3f   %5.3f   %5.3f   %5.2f x = %3.0f %%\n",
                     blockSize, f.direct, f.serial, f.pool, f.graph, f.serial / f.direct, f.pool / f.direct,
                     f.graph / f.direct, speedUp, 100.0 * speedUp / ideal);
    }

    graph.releaseResources();

    const auto idleSeconds = 2.0;
    const auto before = cpuSecondsOfThreads ("VH RenderPool");
    juce::Thread::sleep ((int)(idleSeconds * 1000));
    const auto after = cpuSecondsOfThreads ("VH RenderPool");
    std::printf ("\nrender workers, idle for %.0f s: %.3f s of CPU in total (clock resolution %.3f s)\n", idleSeconds,
                 after - before, 1.0 / (double)sysconf (_SC_CLK_TCK));
    return 0;
}
