// setStateInformation on any bytes: no crash, hang, undefined behaviour or leak; whatever it restored
// saves as a state that restores the same values, and plays.
#include "FuzzCheck.h"
#include "Processor/VellicorHostProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

using namespace vellicor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

struct Fixture
{
    Fixture()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.getStateInformation (defaultState);
        midi.ensureSize (1024);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    VellicorHostProcessor processor;
    juce::MemoryBlock defaultState;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
};

Fixture* fixture = nullptr;

/** What a state restores: every parameter's value and every lane's curve. */
juce::StringArray restoredValues (VellicorHostProcessor& processor)
{
    juce::StringArray values;

    for (auto* p : processor.getParameters())
        values.add (juce::String (p->getValue(), 9));

    for (auto& curve : processor.laneCurves)
        values.add (VellicorHostProcessor::curveToText (curve.getPoints()));

    return values;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Lives until the process ends: building a processor for every input would be most of the run.
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = fixture->processor;
    processor.setStateInformation (fixture->defaultState.getData(), (int)fixture->defaultState.getSize());
    processor.setStateInformation (data, (int)size);

    // Saving what was restored and restoring that gives the same values again (texts compare NaN too).
    const auto restored = restoredValues (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int)saved.getSize());
    const auto restoredAgain = restoredValues (processor);

    for (int i = 0; i < restored.size(); ++i)
        if (restored[i] != restoredAgain[i])
        {
            std::fprintf (stderr, "value %d: %s, after saving and restoring %s\n", i, restored[i].toRawUTF8(),
                          restoredAgain[i].toRawUTF8());
            VH_FUZZ_CHECK (false, "a saved state restores other values");
        }

    // Restored rack entries post their loads to the message thread: let them run, so loading from a
    // damaged entry is fuzzed too and nothing piles up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

    auto& midi = fixture->midi;
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 8);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
    processor.processBlock (fixture->audio, midi);

    for (int ch = 0; ch < fixture->audio.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            VH_FUZZ_CHECK (std::isfinite (fixture->audio.getSample (ch, i)), "output is not finite");

    return 0;
}
