#pragma once

#include "plugins/PluginDefaults.h"

/** A test instrument that misbehaves, chosen by its module's file name, so one build serves every case:
    a copy of the bundle named with "Crash" (VhCrash.vst3) crashes its process while it is created, one
    named with "Hang" never returns from there; one named with "UnloadSegv" or "UnloadKill" is created
    and described like any other, then crashes its process (SIGSEGV) or kills it (SIGKILL) when the
    module is unloaded, which for a scan is after the scanner wrote its answer. Under any other name it
    is a silent stereo instrument.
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
