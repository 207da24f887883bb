/*
 * One processor that takes its buses and accepted layouts from a variant chosen by the module's
 * file name, so a single build can be copied under several names. Each block swaps the first two
 * channels if asked, scales input channels by gain, silences output-only channels, then lets tone
 * add its signal under the current dc and cost settings. The state stores each parameter's
 * normalised value under its ID and restores only the IDs it finds.
 */
#include "TestPluginProcessor.h"

namespace
{
// The last field lets a variant accept any layout; an unknown module name gets VhTestFx.
const TestPluginProcessor::Variant variants[] = {
    { "VhTestSynth", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
    { "VhTestSynthMono", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(), false },
    { "VhTestFx", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false },
    { "VhTestFxMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false },
    { "VhTestFxNoBuses", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    { "VhTestFlex", juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::stereo(), true },
};
} // namespace

juce::AudioProcessor::BusesProperties TestPluginProcessor::busesFor (const Variant& variant)
{
    juce::AudioProcessor::BusesProperties buses;

    // A disabled side gets no bus at all, so VhTestFxNoBuses declares none.
    if (! variant.input.isDisabled())
        buses = buses.withInput ("Input", variant.input, true);

    if (! variant.output.isDisabled())
        buses = buses.withOutput ("Output", variant.output, true);

    return buses;
}

const TestPluginProcessor::Variant& TestPluginProcessor::variantForModule (const juce::File& module)
{
    const auto name = module.getFileNameWithoutExtension();

    // Exact match on the name without extension, e.g. "VhTestSynthMono.vst3" gives the mono synth.
    for (const auto& v : variants)
        if (name == v.name)
            return v;

    return variants[2];
}

TestPluginProcessor::TestPluginProcessor (const Variant& variantToUse)
    : PluginDefaults (busesFor (variantToUse))
    , variant (variantToUse)
{
    addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "gain", 0.0f, 2.0f, 0.5f));
    addParameter (swap = new juce::AudioParameterBool ({ "swap", 1 }, "swap", false));
    addParameter (dcLeft = new juce::AudioParameterFloat ({ "dcLeft", 1 }, "dcLeft", -1.0f, 1.0f, 0.0f));
    addParameter (dcRight = new juce::AudioParameterFloat ({ "dcRight", 1 }, "dcRight", -1.0f, 1.0f, 0.0f));
    addParameter (cost = new juce::AudioParameterInt ({ "cost", 1 }, "cost", 0, 10000, 0));
}

void TestPluginProcessor::prepareToPlay (double newSampleRate, int)
{
    tone.prepare (newSampleRate);
}

bool TestPluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // VhTestFlex takes every layout; quadraphonic in and stereo out are only its defaults.
    if (variant.acceptsAnyLayout)
        return true;

    // A disabled side must have no buses; otherwise exactly one bus with the variant's channel
    // set.
    const auto matches = [] (const juce::Array<juce::AudioChannelSet>& buses, const juce::AudioChannelSet& wanted)
    { return wanted.isDisabled() ? buses.isEmpty() : (buses.size() == 1 && buses[0] == wanted); };

    return matches (layouts.inputBuses, variant.input) && matches (layouts.outputBuses, variant.output);
}

void TestPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto g = gain->get();
    // Swapping needs two input channels, so for the synth and mono variants the parameter has no
    // effect.
    const auto swapped = swap->get() && numInputs >= 2 && numChannels >= 2;

    if (swapped)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            std::swap (left[i], right[i]);
    }

    // Channels with input are scaled by gain (default 0.5); channels past the inputs are cleared
    // so a synth's output starts silent before the tone is added.
    for (int c = 0; c < numChannels; ++c)
    {
        if (c < numInputs)
            buffer.applyGain (c, 0, numSamples, g);
        else
            buffer.clear (c, 0, numSamples);
    }

    // Settings are rebuilt from the parameters every block, so automation takes effect at block
    // boundaries.
    tone.addTo (buffer, midi,
                TestPluginSettings().withDcLeft (dcLeft->get()).withDcRight (dcRight->get()).withCost (cost->get()));
}

void TestPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("VHTEST");

    // Normalised values, not plain ones: gain's default 0.5 in 0 to 2 is saved as 0.25.
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            state.setAttribute (withId->paramID, p->getValue());

    copyXmlToBinary (state, destData);
}

void TestPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName ("VHTEST"))
        return;

    // A missing attribute leaves that parameter untouched; values go through setValueNotifyingHost
    // so the host hears of each change.
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (state->hasAttribute (withId->paramID))
                p->setValueNotifyingHost ((float)state->getDoubleAttribute (withId->paramID));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The variant is picked from the name of the file the code runs from.
    return new TestPluginProcessor (
        TestPluginProcessor::variantForModule (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
}
