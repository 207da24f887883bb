// Resident memory of VellicorHost instances, loaded from the built bundle through JUCE's VST3 hosting as a
// DAW loads them: the first instance after prepare (the module's code and statics included), each further
// instance after prepare, and each instance again once it has played dense MIDI long enough to fill its
// look-ahead window (pages a queue only reserves count once they are written).
//
// Usage: MemoryBench [instances, default 6]

#include "BenchReport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double playSeconds = 8.0; // more than the default 5 s window
constexpr double eventsPerSecond = 4000.0;

double residentMegabytes()
{
    long size = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &size, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double)resident * (double)sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Notes with their note-offs, controllers and pitch bend on four channels, at a steady rate. */
void playDenseMidi (juce::AudioPluginInstance& instance, juce::Random& random)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<std::pair<int, int>> sounding; // channel, note
    auto budget = 0.0;

    for (int block = 0; block < (int)(playSeconds * sampleRate / blockSize); ++block)
    {
        midi.clear();
        budget += eventsPerSecond * blockSize / sampleRate;

        for (; budget >= 1.0; budget -= 1.0)
        {
            const auto pos = random.nextInt (blockSize);
            const auto channel = 1 + random.nextInt (4);

            if (random.nextInt (4) == 0)
            {
                if (sounding.size() > 8)
                {
                    const auto [c, n] = sounding.front();
                    midi.addEvent (juce::MidiMessage::noteOff (c, n), pos);
                    sounding.erase (sounding.begin());
                }
                else
                {
                    const auto note = 36 + random.nextInt (60);
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + random.nextInt (80))),
                                   pos);
                    sounding.emplace_back (channel, note);
                }
            }
            else if (random.nextBool())
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128)), pos);
            }
            else
            {
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), pos);
            }
        }

        audio.clear();
        instance.processBlock (audio, midi);
    }
}
} // namespace

int main (int argc, char** argv)
{
    bench::Report report ("MemoryBench");
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto numInstances = argc > 1 ? juce::jmax (2, atoi (argv[1])) : 6;

    const auto beforeLoading = residentMegabytes();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VH_PLUGIN_BUNDLE);

    if (found.isEmpty())
    {
        std::fprintf (stderr, "cannot load %s\n", VH_PLUGIN_BUNDLE);
        return 1;
    }

    std::printf ("%d instances of %s, %.0f Hz, %d-sample blocks; then %.0f s of %.0f MIDI events per second each\n\n",
                 numInstances, found[0]->name.toRawUTF8(), sampleRate, blockSize, playSeconds, eventsPerSecond);

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<double> afterPrepare { residentMegabytes() };

    for (int i = 0; i < numInstances; ++i)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot create an instance: %s\n", error.toRawUTF8());
            return 1;
        }

        instance->enableAllBuses();
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        instances.push_back (std::move (instance));
        afterPrepare.push_back (residentMegabytes());
    }

    std::vector<double> afterPlaying { afterPrepare.back() };
    juce::Random random (juce::Time::currentTimeMillis());

    for (auto& instance : instances)
    {
        playDenseMidi (*instance, random);
        afterPlaying.push_back (residentMegabytes());
    }

    // Instance i (from 0) grew the process by these when it was prepared and when it played.
    std::vector<double> prepared, played, further;

    for (int i = 0; i < numInstances; ++i)
    {
        prepared.push_back (afterPrepare[(size_t)i + 1] - afterPrepare[(size_t)i]);
        played.push_back (afterPlaying[(size_t)i + 1] - afterPlaying[(size_t)i]);

        if (i > 0)
            further.push_back (prepared.back() + played.back());
    }

    // The scan loaded the module already; the first instance's figure counts it in.
    const auto first = bench::Spread::of ({ afterPrepare[1] - beforeLoading });
    report.printHeader();
    report.add ({ "prepare", "first instance (with the module)", "MB", first, "" });
    report.add ({ "prepare", "each further instance", "MB",
                  bench::Spread::of ({ prepared.begin() + 1, prepared.end() }), "<= 12" });
    report.add ({ "played", "each instance's growth once it has played", "MB", bench::Spread::of (played), "" });
    report.add ({ "played", "each further instance prepared and played", "MB", bench::Spread::of (further), "" });

    for (auto& instance : instances)
        instance->releaseResources();

    return 0;
}
