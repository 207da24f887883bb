#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A test instrument that misbehaves while it is being created, chosen by its module's file name, so one
    build serves every case: a copy of the bundle named with "Crash" (VhCrash.vst3) crashes its process,
    one named with "Hang" never returns; under any other name it is a silent stereo instrument.
*/
class FaultyProcessor : public juce::AudioProcessor
{
public:
    FaultyProcessor();

    const juce::String getName() const override { return "VhFaulty"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaultyProcessor)
};
