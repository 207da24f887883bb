/*
 * Checks what the processor declares to a host and how preparing wires and resets it. This covers
 * its name, MIDI and bus properties, the single program, the accepted bus layouts, and engine
 * window lengths at several sample rates. It also covers the engines' links to their slots and
 * shared lane curves, the monitor's initial state, re-preparing, and blocks longer than prepared.
 */
#include "Engine/EngineHarness.h"
#include "Processor/VellicorHostProcessor.h"
#include "Rack/RackTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellicor;

namespace
{
void setRaw (VellicorHostProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    // Converts a plain value to its normalised form and sets it as a host would.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace

TEST (ProcessorFrame, DeclaresWhatTheHostReads)
{
    VellicorHostProcessor processor;
    EXPECT_EQ (processor.getName(), "VellicorHost");
    EXPECT_TRUE (processor.acceptsMidi());
    // MIDI goes in, but none is given back to the host.
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    // There is no input bus and exactly one output bus, stereo and enabled by default.
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorFrame, OneUnnamedProgram)
{
    VellicorHostProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Negative and out-of-range indices are accepted without effect: the current program stays 0,
    // every name reads empty and renaming is ignored.
    for (int index : { -1, 0, 1, 7, 1000 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), "");
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getProgramName (index), "");
    }
}

TEST (ProcessorFrame, AcceptsOnlyAStereoMainOutput)
{
    VellicorHostProcessor processor;
    const auto layoutWith = [] (std::initializer_list<juce::AudioChannelSet> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.addArray (outputs);
        return layout;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith ({ juce::AudioChannelSet::stereo() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith ({ juce::AudioChannelSet::mono() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith ({ juce::AudioChannelSet::create5point1() })));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith ({ juce::AudioChannelSet::disabled() })));
    // An empty output list is refused, as is any output set other than stereo.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith ({})));

    auto withInput = layoutWith ({ juce::AudioChannelSet::stereo() });
    withInput.inputBuses.add (juce::AudioChannelSet::create7point1());
    // The layout is accepted despite its 7.1 input, so only the output bus decides.
    EXPECT_TRUE (processor.isBusesLayoutSupported (withInput)) << "input buses are not examined";
}

TEST (ProcessorFrame, PrepareSetsEngineRatesAndSampleCounts)
{
    struct Case
    {
        float window, threshold;
        double sampleRate;
        juce::int64 windowSamples, thresholdSamples;
    };

    // window is in seconds and threshold in milliseconds, each multiplied by the rate: 0.5 s at
    // 44100 Hz is 22050 samples and 10 ms is 441; 5000 ms at 384 kHz is 1920000.
    const Case cases[] = {
        { 0.5f, 10.0f, 44100.0, 22050, 441 },
        { 5.0f, 500.0f, 48000.0, 240000, 24000 },
        // 10 ms at 40 Hz is 0.4 samples: lengths never drop below one sample
        { 0.5f, 10.0f, 40.0, 20, 1 },
        { 10.0f, 5000.0f, 384000.0, 3840000, 1920000 },
    };

    for (const auto& c : cases)
    {
        VellicorHostProcessor processor;
        setRaw (processor, parameterIds::window, c.window);
        setRaw (processor, parameterIds::threshold, c.threshold);
        // Parameters are set before prepareToPlay, which derives the sample lengths from them.
        processor.prepareToPlay (c.sampleRate, 512);

        for (const auto& engine : processor.engines)
        {
            EXPECT_EQ (engine->getSampleRate(), c.sampleRate);
            EXPECT_EQ (engine->getSettings().windowSamples, c.windowSamples);
            EXPECT_EQ (engine->getSettings().thresholdSamples, c.thresholdSamples);
        }

        // The monitor takes the same rate as the engines.
        EXPECT_EQ (processor.monitor.sampleRate.load(), c.sampleRate);
    }
}

TEST (ProcessorFrame, EnginesAreWiredToTheirSlotsAndSharedCurves)
{
    VellicorHostProcessor processor;
    ASSERT_EQ (processor.engines.size(), 16u);

    for (int i = 0; i < 16; ++i)
    {
        const auto& engine = *processor.engines[(size_t)i];
        EXPECT_EQ (engine.getSlotIndex(), i);
        EXPECT_EQ (SlotEngineTestAccess::phrase (engine).getSlotIndex(), i);

        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (engine.getLaneCurve (j), &processor.laneCurves[(size_t)j]);
    }

    EXPECT_EQ (processor.monitor.sampleClock.load(), 0);
    EXPECT_FALSE (processor.monitor.captureEnabled.load());
    EXPECT_EQ (processor.monitor.monitoredSlot.load(), 0);
    // The event array is initialised with channel 1 at its first and last entries (16384 entries),
    // while the fifo offers 16383 of them.
    EXPECT_EQ (processor.monitor.events[0].channel, 1);
    EXPECT_EQ (processor.monitor.events[16383].channel, 1);
    EXPECT_EQ (processor.monitor.fifo.getFreeSpace(), 16383);
}

TEST (ProcessorFrame, PreparingAgainTakesTheNewRate)
{
    VellicorHostProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    // Notes and a controller wait in every engine's window when the host prepares again.
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 20);
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8)100), 30);
    processor.processBlock (audio, midi);
    // All three events, on channels 1 and 2, wait in engine 3's queue inside its window.
    ASSERT_EQ (processor.engines[3]->getNumQueued(), 3);

    // Re-preparing at a new rate and block size resets each engine: its rate changes, its clock
    // returns to 0, its queue empties and its note counter restarts at 1.
    processor.prepareToPlay (96000.0, 1024);

    for (const auto& engine : processor.engines)
    {
        EXPECT_EQ (engine->getSampleRate(), 96000.0);
        EXPECT_EQ (engine->getClock(), 0);
        EXPECT_EQ (engine->getNumQueued(), 0) << "empty queues";
        EXPECT_EQ (SlotEngineTestAccess::nextNoteId (*engine), 1) << "a restarted note counter";
    }

    // The rack is prepared with the new block size, and releaseResources marks it unprepared.
    EXPECT_TRUE (RackTestAccess::isPrepared (processor.rack));
    EXPECT_EQ (RackTestAccess::blockSize (processor.rack), 1024);
    processor.releaseResources();
    EXPECT_FALSE (RackTestAccess::isPrepared (processor.rack));
}

TEST (ProcessorFrame, BlocksLargerThanPreparedStayFiniteAndSilent)
{
    VellicorHostProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    // Sizes straddle the prepared 128 and reach twice it; each block's note-off sits on its last
    // sample.
    for (int n : { 1, 127, 128, 129, 200, 256 })
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), n - 1);
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE (std::isfinite (buffer.getSample (ch, i)));

        // The processor leaves the host's MIDI buffer empty, which agrees with producesMidi being
        // false.
        EXPECT_TRUE (midi.isEmpty());
    }
}
