/*
 * Helpers that drive a hosted plug-in through JUCE's VST3 hosting: they create and prepare an
 * instance, render audio and MIDI in blocks, and move the plug-in's own state in and out of the
 * wrapper's binary XML, whose IComponent child holds it as base64. The recorder helpers peel two
 * such layers off a saved rack entry to reach the events a VhRecorder logged. The sample checks
 * share one loop that stops at the first bad sample.
 */
#include "TestHost.h"

#include <cmath>

namespace testhost
{
juce::String recorderDescription()
{
    // The bundle is scanned once, on the first call. Later calls return the cached text, which
    // stays empty if that scan found nothing.
    static const auto text = []
    {
        const auto found = scan (recorderBundle());
        return found.isEmpty() ? juce::String() : found[0]->createXml()->toString();
    }();
    return text;
}

std::unique_ptr<juce::XmlElement> recordingOf (const juce::String& entryState)
{
    juce::MemoryBlock hosted, component;

    if (! hosted.fromBase64Encoding (entryState))
        return nullptr;

    // The entry's base64 decodes to the host's binary XML, whose IComponent text is base64 again,
    // this time of the recorder's own binary XML. Any layer that fails to decode gives null.
    const auto head = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int)hosted.getSize());
    auto* componentState = head != nullptr ? head->getChildByName ("IComponent") : nullptr;

    if (componentState == nullptr || ! component.fromBase64Encoding (componentState->getAllSubText()))
        return nullptr;

    auto recording = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int)component.getSize());
    return recording != nullptr && recording->hasTagName ("RECORDER") ? std::move (recording) : nullptr;
}

RecordedEvents recordedEvents (const juce::String& entryState)
{
    RecordedEvents events;

    if (const auto recording = recordingOf (entryState))
        for (auto* e : recording->getChildWithTagNameIterator ("E"))
            events.push_back ({ e->getStringAttribute ("t").getLargeIntValue(), e->getStringAttribute ("d") });

    return events;
}

RecordedEvents recordedEvents (juce::AudioPluginInstance& plugin, int slot)
{
    // A missing RACK, slot or INSTRUMENT gives an invalid tree with no state text, so recordingOf
    // gives null and no events come back.
    const auto entry =
        treeOf (pluginState (plugin)).getChildWithName ("RACK").getChild (slot).getChildWithName ("INSTRUMENT");
    return recordedEvents (entry["state"].toString());
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& bundle, double sampleRate, int blockSize)
{
    auto instance = testplugins::load (bundle, sampleRate, blockSize);

    if (instance == nullptr)
        return nullptr;

    // Buses are enabled and the rate and size are set before prepareToPlay, so the plug-in
    // prepares for the layout it will play with.
    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    const auto* bypass = instance.getBypassParameter();

    for (auto* p : instance.getParameters())
        if (p->isAutomatable() && p != bypass)
            result.add (p);

    return result;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::MidiBuffer& midi, int numSamples,
                                 int blockSize, TestPlayHead* playHead)
{
    // processBlock uses one buffer for both inputs and outputs, so the buffer needs the larger
    // channel count; only the output channels are copied out.
    const auto numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (instance.getTotalNumOutputChannels(), numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer blockMidi;

    if (playHead != nullptr)
        instance.setPlayHead (playHead);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - start);
        // Keeps the existing storage for a shorter last block: with 100 samples in blocks of 64,
        // the second pass has n = 36. Clearing also makes the inputs silent.
        block.setSize (numChannels, n, false, false, true);
        block.clear();
        blockMidi.clear();
        // Takes the events in [start, start + n) and shifts them to block-relative time, so an
        // event at 100 lands at 36 in the block that starts at 64.
        blockMidi.addEvents (midi, start, n, -start);

        instance.processBlock (block, blockMidi);

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);

        if (playHead != nullptr)
            playHead->timeInSamples += n;
    }

    return output;
}

juce::MemoryBlock pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation (hostState);

    // Without an IComponent child the block stays empty.
    if (const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
        if (auto* state = head->getChildByName ("IComponent"))
            component.fromBase64Encoding (state->getAllSubText());

    return component;
}

void setPluginState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostState;
    // Wraps the block the same way pluginState unwraps it, so the two round-trip.
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    instance.setStateInformation (hostState.getData(), (int)hostState.getSize());
}

juce::MemoryBlock binaryXml (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    // Unparseable data gives an invalid tree.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

namespace
{
/** Fails at the first sample for which problem gives a text, naming it and the text. */
template <typename Problem>
::testing::AssertionResult everySample (const juce::AudioBuffer<float>& buffer, Problem problem)
{
    // Channels are the outer loop and samples the inner one. A null text from problem means the
    // sample passes.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (const char* text = problem (buffer.getSample (ch, i)))
                return ::testing::AssertionFailure()
                       << "channel " << ch << " sample " << i << " is " << buffer.getSample (ch, i) << text;

    return ::testing::AssertionSuccess();
}
} // namespace

::testing::AssertionResult allFinite (const juce::AudioBuffer<float>& buffer)
{
    // An empty text marks the failure without adding anything to the message.
    return everySample (buffer, [] (float x) { return std::isfinite (x) ? nullptr : ""; });
}

::testing::AssertionResult cleanOutput (const juce::AudioBuffer<float>& buffer)
{
    return everySample (buffer,
                        [] (float x)
                        {
                            if (! std::isfinite (x))
                                return "";

                            // Non-finite samples fail first; finite ones fail only when they are
                            // subnormal.
                            return std::fpclassify (x) == FP_SUBNORMAL ? ", a denormal" : nullptr;
                        });
}

::testing::AssertionResult isSilent (const juce::AudioBuffer<float>& buffer)
{
    // Negative zero also equals 0.0f, so it passes.
    return everySample (buffer, [] (float x) { return x == 0.0f ? nullptr : ""; });
}
} // namespace testhost
