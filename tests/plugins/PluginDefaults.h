#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What every test plug-in answers the same way: no tail, MIDI in but not out, no editor, one program
    and nothing to prepare. Base is juce::AudioProcessor for the plug-ins built as VST3 bundles and
    juce::AudioPluginInstance for the ones that live inside a test program. */
template <typename Base>
class PluginDefaults : public Base
{
public:
    using Base::Base;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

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
};
