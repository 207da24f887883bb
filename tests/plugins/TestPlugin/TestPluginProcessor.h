#pragma once

#include "plugins/PluginDefaults.h"
#include "plugins/TestTone.h"

/** One test plug-in, built once and copied into several bundles; the bundle's name picks the variant:

    - VhTestSynth: no input, stereo output; an instrument.
    - VhTestSynthMono: no input, mono output.
    - VhTestFx: stereo input and output; an insert effect.
    - VhTestFxMono: mono input and output, and refuses every other layout.
    - VhTestFxNoBuses: no audio buses at all.
    - VhTestFlex: a four-channel input and a stereo output, and accepts any layout, so a host can change
      its layout after it was prepared.

    Every variant has the same transfer, set by its parameters: each output channel is "gain" times the
    input channel of the same index (channels 0 and 1 exchanged while "swap" is on; 0 where there is no
    such input), plus the TestTone with "dcLeft", "dcRight" and "cost".
*/
class TestPluginProcessor : public PluginDefaults<juce::AudioProcessor>
{
public:
    struct Variant
    {
        const char* name;
        juce::AudioChannelSet input;
        juce::AudioChannelSet output;
        bool acceptsAnyLayout;
    };

    explicit TestPluginProcessor (const Variant& variantToUse);

    const juce::String getName() const override { return variant.name; }
    void prepareToPlay (double newSampleRate, int) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The state holds the parameters, so a host's saved project brings them back. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static const Variant& variantForModule (const juce::File& module);

private:
    static BusesProperties busesFor (const Variant& variant);

    Variant variant;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* swap = nullptr;
    juce::AudioParameterFloat* dcLeft = nullptr;
    juce::AudioParameterFloat* dcRight = nullptr;
    juce::AudioParameterInt* cost = nullptr;
    TestTone tone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestPluginProcessor)
};
