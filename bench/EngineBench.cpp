// Cost of VellicorHostProcessor::processBlock with all 16 slots humanizing, all shaping on (eight lanes,
// phrase shaping with both followers, ensemble timing 30 ms, 5 s window), as a share of one core's
// real-time budget, and the share of the input's note-ons that reached every slot.
//
// Two inputs: the adversarial stream (random notes, controllers and pitch bend on four channels) and a
// piano part (16th notes, chords, held bass, sustain pedal, mod-wheel and pitch-bend sweeps), each at
// 500, 2,000, 8,000 and 32,000 input events per second and at 32, 128, 512 and 2048-sample blocks. Every
// configuration keeps its own processor and input; the repetitions go round all of them in turn, so a
// busy stretch of a shared machine spreads over every figure instead of deciding one. Each figure is
// printed as a table row and, when VH_BENCH_CSV names a file, as a CSV row there, from one value.
//
// Usage: EngineBench [seconds of audio per repetition, default 2] [repetitions, default 7] [seed]
//                    [ensemble timing in ms, default 30] [only the configurations whose name holds this text]
// The seed is new each run unless given (0 also means new); it is printed, so a run can be repeated.

#include "BenchReport.h"
#include "Processor/VellicorHostProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vellicor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double windowSeconds = 5.0;
constexpr double warmUpSeconds = 6.0; // fills the look-ahead window first
constexpr int defaultTimingVarMs = 30;
constexpr int maxBlockEvents = 8192;

void setParameter (VellicorHostProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** A source of input, block by block, at a steady number of events per second. */
class Input
{
public:
    virtual ~Input() = default;
    /** Fills midi with the events of the next block of numSamples. */
    virtual void fillBlock (juce::MidiBuffer& midi, int numSamples) = 0;
};

struct PendingEvent
{
    juce::int64 time;
    juce::MidiMessage message;
};

/** Takes the pending events of the block that starts at blockStart into midi. */
void takeDue (std::vector<PendingEvent>& pending, juce::MidiBuffer& midi, juce::int64 blockStart, int numSamples)
{
    auto kept = pending.begin();

    for (auto& e : pending)
    {
        if (e.time < blockStart + numSamples)
        {
            midi.addEvent (e.message, (int)(e.time - blockStart));
        }
        else
        {
            if (&*kept != &e) // a MidiMessage moved onto itself loses its bytes
                *kept = std::move (e);

            ++kept;
        }
    }

    pending.erase (kept, pending.end());
}

/** Random notes with their note-offs, controllers and pitch bend on four channels: notes that move past
    many waiting events, keys struck again while they sound, and a note share that at the higher rates
    alone is more than the look-ahead queue holds. */
class AdversarialStream : public Input
{
public:
    AdversarialStream (double rate, juce::int64 seed)
        : eventsPerSecond (rate)
        , random (seed)
    {
    }

    void fillBlock (juce::MidiBuffer& midi, int numSamples) override
    {
        midi.clear();
        budget += eventsPerSecond * numSamples / sampleRate;
        const auto offsBefore = pending.size();
        takeDue (pending, midi, blockStart, numSamples);
        budget -= (double)(offsBefore - pending.size());

        for (; budget >= 1.0; budget -= 1.0)
        {
            const auto pos = random.nextInt (numSamples);
            const auto channel = 1 + random.nextInt (4);

            switch (random.nextInt (4))
            {
                case 0:
                {
                    const auto note = 36 + random.nextInt (60);
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + random.nextInt (80))),
                                   pos);
                    const auto length = (juce::int64) (sampleRate * (0.05 + 0.75 * random.nextDouble()));
                    pending.push_back ({ blockStart + pos + length, juce::MidiMessage::noteOff (channel, note) });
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

        blockStart += numSamples;
    }

private:
    double eventsPerSecond;
    juce::Random random;
    std::vector<PendingEvent> pending;
    juce::int64 blockStart = 0;
    double budget = 0.0;
};

/** A piano part at 120 bpm on channel 1: a right hand of 16th notes, a chord on every beat, a bass note
    held through every bar with the sustain pedal, and the rest of the rate as mod-wheel and pitch-bend
    sweeps, as a player with an expressive keyboard sends them. */
class PianoPart : public Input
{
public:
    PianoPart (double rate, juce::int64 seed)
        : random (seed)
        , sweepEventsPerSecond (std::max (0.0, rate - notesAndPedalPerSecond))
    {
    }

    void fillBlock (juce::MidiBuffer& midi, int numSamples) override
    {
        midi.clear();
        const auto blockEnd = blockStart + numSamples;

        for (; nextSixteenth < blockEnd; nextSixteenth += sixteenth, ++step)
            playStep (nextSixteenth);

        takeDue (pending, midi, blockStart, numSamples);

        // The sweeps: evenly spaced, mod wheel and pitch bend in turn, each a slow sine.
        sweepBudget += sweepEventsPerSecond * numSamples / sampleRate;

        for (int i = 0; sweepBudget >= 1.0; sweepBudget -= 1.0, ++i, ++sweepCount)
        {
            const auto pos = (int)std::min<double> (numSamples - 1, i * sampleRate / sweepEventsPerSecond);
            const auto seconds = (double)(blockStart + pos) / sampleRate;

            if (sweepCount % 2 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (
                                   1, 1, (int)std::lround (63.5 + 63.5 * std::sin (seconds * 0.9 + phase))),
                               pos);
            else
                midi.addEvent (juce::MidiMessage::pitchWheel (
                                   1, (int)std::lround (8192.0 + 4000.0 * std::sin (seconds * 2.3 + phase))),
                               pos);
        }

        blockStart = blockEnd;
    }

private:
    static constexpr juce::int64 sixteenth = 6000; // at 120 bpm and 48 kHz
    // 16ths (8 a second), a chord of three or four notes on each beat (2 a second), a bass note and the
    // pedal each bar: their note-ons, note-offs and pedal moves.
    static constexpr double notesAndPedalPerSecond = 2.0 * 8.0 + 2.0 * 2.0 * 3.5 + 0.5 * 2.0 + 0.5 * 2.0;

    void note (juce::int64 start, juce::int64 length, int number, int velocity)
    {
        pending.push_back ({ start, juce::MidiMessage::noteOn (1, number, (juce::uint8)velocity) });
        pending.push_back ({ start + length, juce::MidiMessage::noteOff (1, number) });
    }

    void playStep (juce::int64 t)
    {
        const auto humanize = [this] { return (juce::int64)random.nextInt (240); };

        melody = juce::jlimit (60, 88, melody + random.nextInt (7) - 3);
        note (t + humanize(), sixteenth * 9 / 10, melody, (step % 4 == 0 ? 96 : 70) + random.nextInt (20));

        if (step % 4 == 0)
        {
            const auto root = 48 + random.nextInt (12);
            const int chord[] = { 0, 4, 7, 11 };

            for (int k = 0; k < 3 + random.nextInt (2); ++k)
                note (t + humanize(), sixteenth * 4 - 300, root + chord[k], 60 + random.nextInt (30));
        }

        if (step % 16 == 0)
        {
            note (t, sixteenth * 16 - 200, 28 + random.nextInt (16), 90);
            pending.push_back ({ t + 100, juce::MidiMessage::controllerEvent (1, 64, 127) });
            pending.push_back ({ t + sixteenth * 16 - 150, juce::MidiMessage::controllerEvent (1, 64, 0) });
        }
    }

    juce::Random random;
    double sweepEventsPerSecond;
    double phase = random.nextDouble() * 6.28;
    std::vector<PendingEvent> pending;
    juce::int64 blockStart = 0;
    juce::int64 nextSixteenth = 0;
    int step = 0;
    int melody = 72;
    double sweepBudget = 0.0;
    juce::int64 sweepCount = 0;
};

/** One processor, its input and what was measured of it. */
struct Configuration
{
    std::string name;
    bool adversarial = false;
    double rate = 0.0;
    int blockSize = 0;
    std::unique_ptr<VellicorHostProcessor> processor;
    std::unique_ptr<Input> input;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<MonitorEvent> drained;
    std::vector<double> costs; // share of real time per repetition
    juce::int64 inputEvents = 0;
    double inputSeconds = 0.0;
    juce::int64 inputNoteOns = 0;
    std::array<juce::int64, numSlots> slotNoteOns {};
};

int noteOnsIn (const juce::MidiBuffer& midi)
{
    int n = 0;

    for (const auto m : midi)
        if (m.numBytes == 3 && (m.data[0] & 0xF0) == 0x90 && m.data[2] != 0)
            ++n;

    return n;
}

/** Runs seconds of the configuration's input; returns the share of real time processBlock took. */
double run (Configuration& c, double seconds, bool timed)
{
    const auto numBlocks = std::max (1, (int)(seconds * sampleRate / c.blockSize));
    double total = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        c.input->fillBlock (c.midi, c.blockSize);
        c.inputEvents += c.midi.getNumEvents();
        c.inputNoteOns += noteOnsIn (c.midi);

        const auto start = std::chrono::steady_clock::now();
        c.processor->processBlock (c.audio, c.midi);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        for (int s = 0; s < numSlots; ++s)
            c.slotNoteOns[(size_t)s] += noteOnsIn (c.processor->slotMidi[(size_t)s]);

        c.processor->monitor.read (c.drained.data(), (int)c.drained.size());
    }

    c.inputSeconds += numBlocks * c.blockSize / sampleRate;

    if (timed)
        c.costs.push_back (total / (numBlocks * c.blockSize / sampleRate));

    return total;
}

/** Lets everything still waiting out, with no further input. */
void drain (Configuration& c)
{
    const auto numBlocks = (int)((windowSeconds + 1.0) * sampleRate / c.blockSize) + 1;

    for (int b = 0; b < numBlocks; ++b)
    {
        c.midi.clear();
        c.processor->processBlock (c.audio, c.midi);

        for (int s = 0; s < numSlots; ++s)
            c.slotNoteOns[(size_t)s] += noteOnsIn (c.processor->slotMidi[(size_t)s]);

        c.processor->monitor.read (c.drained.data(), (int)c.drained.size());
    }
}

std::unique_ptr<VellicorHostProcessor> makeProcessor (int blockSize, int timingVarMs)
{
    auto processor = std::make_unique<VellicorHostProcessor>();
    setParameter (*processor, parameterIds::window, (float)windowSeconds);
    setParameter (*processor, parameterIds::timingVar, (float)timingVarMs);
    setParameter (*processor, parameterIds::phraseOn, 1.0f);
    setParameter (*processor, parameterIds::phraseDepthCc, 21.0f);
    setParameter (*processor, parameterIds::phraseRateCc, 22.0f);

    for (int j = 0; j < numLanes; ++j)
        setParameter (*processor, laneParameterId (j, laneSuffix::on), 1.0f);

    // The last lane on pitch bend, so every kind of lane output is measured.
    setParameter (*processor, laneParameterId (numLanes - 1, laneSuffix::cc), 128.0f);

    processor->monitor.captureEnabled = true;
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** A fixed piece of work (table updates at hashed places, a branch on each), timed beside the
    configurations: how long it takes says how fast the machine ran during the run. A shared virtual
    machine's cores change speed by half from minute to minute, which moves every cost together. */
double referenceLoopMs()
{
    static std::array<float, 4096> table {};
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t h = 1;
    float sum = 0.0f;

    for (int i = 0; i < 2000000; ++i)
    {
        h = h * 1664525u + 1013904223u;
        auto& v = table[h >> 20];
        v = v * 0.999f + 0.001f;
        sum += v;

        if ((h & 0x100u) != 0)
            sum *= 0.9999f;
    }

    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    table[0] += sum * 1.0e-30f; // keeps the work
    return ms;
}

std::string format (const char* pattern, double a, double b = 0.0)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, a, b);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::jmax (0.1, atof (argv[1])) : 2.0;
    const auto repetitions = argc > 2 ? juce::jmax (1, atoi (argv[2])) : 7;
    const auto givenSeed = argc > 3 ? (juce::int64)atoll (argv[3]) : 0;
    const auto seed = givenSeed != 0 ? givenSeed : juce::Time::currentTimeMillis();
    const auto timingVarMs = argc > 4 ? juce::jlimit (0, 100, atoi (argv[4])) : defaultTimingVarMs;
    const std::string only = argc > 5 ? argv[5] : "";

    const juce::ScopedJuceInitialiser_GUI juce;
    globalDisabled = false;

    std::vector<Configuration> configurations;
    juce::int64 inputSeed = seed;

    for (const auto adversarial : { true, false })
        for (const double rate : { 500.0, 2000.0, 8000.0, 32000.0 })
            for (const int blockSize : { 32, 128, 512, 2048 })
            {
                Configuration c;
                c.name = (adversarial ? "adversarial " : "piano ") + format ("%.0f/s %.0f", rate, blockSize);

                if (c.name.find (only) == std::string::npos)
                {
                    ++inputSeed; // every configuration keeps its input whichever are run
                    continue;
                }

                c.adversarial = adversarial;
                c.rate = rate;
                c.blockSize = blockSize;
                c.processor = makeProcessor (blockSize, timingVarMs);
                c.input = adversarial ? std::unique_ptr<Input> (std::make_unique<AdversarialStream> (rate, inputSeed))
                                      : std::unique_ptr<Input> (std::make_unique<PianoPart> (rate, inputSeed));
                ++inputSeed;
                c.audio.setSize (2, blockSize);
                c.midi.ensureSize (maxBlockEvents * 4);
                c.drained.resize (MonitorCapture::capacity);
                configurations.push_back (std::move (c));
            }

    std::printf ("processBlock with 16 humanizing slots, all shaping on, ensemble timing %d ms, %.0f s window, "
                 "capture on, %.0f Hz;\n%d repetitions of %.1f s per configuration, taken in turn; seed %lld\n"
                 "cost: share of one core's real-time budget; notes: share of input note-ons that reached every "
                 "slot\n\n",
                 timingVarMs, windowSeconds, sampleRate, repetitions, seconds, (long long)seed);

    for (auto& c : configurations)
        run (c, warmUpSeconds, false);

    std::vector<double> reference;

    for (int r = 0; r < repetitions; ++r)
    {
        for (auto& c : configurations)
        {
            reference.push_back (referenceLoopMs());
            run (c, seconds, true);
        }
    }

    bench::Report report ("EngineBench");
    report.printHeader();

    for (auto& c : configurations)
    {
        drain (c);
        const auto reachedAll = *std::min_element (c.slotNoteOns.begin(), c.slotNoteOns.end());
        const auto reached = c.inputNoteOns > 0 ? 100.0 * (double)reachedAll / (double)c.inputNoteOns : 100.0;

        const auto target = c.rate == 2000.0 && c.blockSize == 128 ? (c.adversarial ? "< 1" : "< 0.5") : "";
        std::vector<double> percent;

        for (const auto cost : c.costs)
            percent.push_back (100.0 * cost);

        report.add ({ c.name, "cost", "%", bench::Spread::of (percent), target });
        report.add ({ c.name,
                      format ("notes (%.0f events/s)", (double)c.inputEvents / c.inputSeconds),
                      "%",
                      { reached, reached, reached },
                      "100" });
    }

    report.add ({ "machine", "reference loop beside each configuration", "ms", bench::Spread::of (reference), "" });
    return 0;
}
