// Cost of VellicorHostProcessor::processBlock with all 16 slots humanizing dense MIDI, as a fraction of
// one core's real-time budget. Prints figures; it is not a test.
// Usage: EngineBench [seconds of audio per run, default 20] [runs, default 7]; short runs suit callgrind.

#include "Processor/VellicorHostProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vellicor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr double eventsPerSecond = 2400.0;
constexpr double warmUpSeconds = 10.0; // fills the 5-second look-ahead window first

struct RunLength
{
    double seconds = 20.0;
    int runs = 7;
};

void setParameter (VellicorHostProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** A steady stream of notes with their note-offs, controllers and pitch bend on four channels. */
class DenseMidi
{
public:
    void fillBlock (juce::MidiBuffer& midi)
    {
        midi.clear();
        budget += eventsPerSecond * blockSize / sampleRate;

        for (auto it = pendingOffs.begin(); it != pendingOffs.end();)
        {
            if (it->time < blockStart + blockSize)
            {
                midi.addEvent (juce::MidiMessage::noteOff (it->channel, it->note), (int)(it->time - blockStart));
                budget -= 1.0;
                it = pendingOffs.erase (it);
            }
            else
            {
                ++it;
            }
        }

        while (budget >= 1.0)
        {
            budget -= 1.0;
            const auto pos = random.nextInt (blockSize);
            const auto channel = 1 + random.nextInt (4);

            switch (random.nextInt (4))
            {
                case 0:
                {
                    const auto note = 36 + random.nextInt (60);
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + random.nextInt (80))),
                                   pos);
                    const auto length = (juce::int64) (sampleRate * (0.05 + 0.75 * random.nextDouble()));
                    pendingOffs.push_back ({ blockStart + pos + length, channel, note });
                    break;
                }
                case 1:
                case 2:
                {
                    static constexpr int controllers[] = { 1, 11, 74, 2 };
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, controllers[random.nextInt (4)],
                                                                       random.nextInt (128)),
                                   pos);
                    break;
                }
                default:
                    midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), pos);
                    break;
            }
        }

        blockStart += blockSize;
    }

private:
    struct PendingOff
    {
        juce::int64 time;
        int channel, note;
    };

    juce::Random random { 20261216 };
    std::vector<PendingOff> pendingOffs;
    juce::int64 blockStart = 0;
    double budget = 0.0;
};

struct RunResult
{
    double fractionOfRealTime;
    double worstBlockFraction;
    juce::int64 events;
};

RunResult run (VellicorHostProcessor& processor, DenseMidi& input, double seconds)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<MonitorEvent> drained (MonitorCapture::capacity);

    const auto numBlocks = (int)(seconds * sampleRate / blockSize);
    const auto blockSeconds = blockSize / sampleRate;
    double total = 0.0, worst = 0.0;
    juce::int64 events = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        input.fillBlock (midi);
        events += midi.getNumEvents();

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (audio, midi);
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        total += elapsed;
        worst = std::max (worst, elapsed);
        processor.monitor.read (drained.data(), (int)drained.size());
    }

    return { total / (numBlocks * blockSeconds), worst / blockSeconds, events };
}
/** What the engines shape besides scheduling. */
enum class Shaping
{
    none,            // every lane and phrase shaping off: scheduling alone
    lanesAndPhrases, // all eight lanes, phrase shaping with both followers
};

void measure (int timingVarMs, Shaping shaping, RunLength length)
{
    VellicorHostProcessor processor;
    setParameter (processor, parameterIds::timingVar, (float)timingVarMs);

    const auto shaped = shaping == Shaping::lanesAndPhrases;
    setParameter (processor, parameterIds::phraseOn, shaped ? 1.0f : 0.0f);

    if (shaped)
    {
        setParameter (processor, parameterIds::phraseDepthCc, 21.0f);
        setParameter (processor, parameterIds::phraseRateCc, 22.0f);
    }

    for (int j = 0; j < numLanes; ++j)
        setParameter (processor, laneParameterId (j, laneSuffix::on), shaped ? 1.0f : 0.0f);

    // The last lane on pitch bend, so every kind of lane output is measured.
    setParameter (processor, laneParameterId (numLanes - 1, laneSuffix::cc), 128.0f);

    processor.monitor.captureEnabled = true;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    DenseMidi input;
    run (processor, input, warmUpSeconds);

    std::vector<RunResult> results;

    for (int i = 0; i < length.runs; ++i)
        results.push_back (run (processor, input, length.seconds));

    std::sort (results.begin(), results.end(),
               [] (const RunResult& a, const RunResult& b) { return a.fractionOfRealTime < b.fractionOfRealTime; });

    const auto worstBlock = std::max_element (results.begin(), results.end(),
                                              [] (const RunResult& a, const RunResult& b)
                                              { return a.worstBlockFraction < b.worstBlockFraction; })
                                ->worstBlockFraction;

    std::printf ("%-22s ensemble timing %3d ms, %.0f input events/s: min %.3f %%, median %.3f %%, max %.3f %% "
                 "(slowest block %.2f %% of its budget)\n",
                 shaped ? "lanes and phrases on," : "shaping off,", timingVarMs,
                 (double)results.front().events / length.seconds, 100.0 * results.front().fractionOfRealTime,
                 100.0 * results[results.size() / 2].fractionOfRealTime, 100.0 * results.back().fractionOfRealTime,
                 100.0 * worstBlock);
}
} // namespace

int main (int argc, char** argv)
{
    RunLength length;
    length.seconds = argc > 1 ? juce::jmax (0.1, atof (argv[1])) : length.seconds;
    length.runs = argc > 2 ? juce::jmax (1, atoi (argv[2])) : length.runs;

    const juce::ScopedJuceInitialiser_GUI juce;
    globalDisabled = false;

    std::printf ("processBlock with 16 humanizing slots, capture on;\n"
                 "%d-sample blocks at %.0f Hz, 5 s window; share of one core's real-time budget over %d runs of "
                 "%.0f s:\n",
                 blockSize, sampleRate, length.runs, length.seconds);

    // 0 ms is the default; larger offsets make more notes move past waiting events.
    for (auto shaping : { Shaping::none, Shaping::lanesAndPhrases })
        for (int timingVarMs : { 0, 30, 100 })
            measure (timingVarMs, shaping, length);

    return 0;
}
