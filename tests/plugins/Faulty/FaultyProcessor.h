#pragma once

#include "plugins/PluginDefaults.h"

/** A test instrument that misbehaves while it is being created, chosen by its module's file name, so one
    build serves every case: a copy of the bundle named with "Crash" (VhCrash.vst3) crashes its process,
    one named with "Hang" never returns; under any other name it is a silent stereo instrument.
*/
class FaultyProcessor : public PluginDefaults<juce::AudioProcessor>
{
public:
    FaultyProcessor();

    const juce::String getName() const override { return "VhFaulty"; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaultyProcessor)
};
