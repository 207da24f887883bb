#include "RackRenderer.h"

namespace vellicor
{
namespace
{
bool fitsChannels (const juce::AudioProcessor& processor, int numChannels)
{
    return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()) <= numChannels;
}

void updatePlayHead (juce::AudioPluginInstance* instance, juce::AudioPlayHead* playHead)
{
    if (instance != nullptr && instance->getPlayHead() != playHead)
        instance->setPlayHead (playHead);
}

/** Gives an insert's first input and output bus stereo; a plug-in that refuses keeps its own layout,
    and rendering checks whether it fits. */
void layOutInsert (juce::AudioPluginInstance& insert)
{
    auto layout = insert.getBusesLayout();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    insert.setBusesLayout (layout);
}
} // namespace

RackRenderer::RackRenderer()
    : renderPool (RenderPool::getShared())
{
}

RackRenderer::~RackRenderer() = default;

void RackRenderer::prepare (double newSampleRate, int newBlockSize, bool isNonRealtime)
{
    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, newBlockSize);
    nonRealtime = isNonRealtime;
    prepared = true;

    for (auto& slot : slots)
    {
        if (slot.instrument != nullptr)
            prepareSlot (slot, PluginRole::instrument);

        if (slot.insert != nullptr)
            prepareSlot (slot, PluginRole::insert);

        slot.midi.ensureSize (midiReserveBytes);
    }
}

void RackRenderer::release()
{
    const juce::ScopedLock sl (lock);
    prepared = false;
}

bool RackRenderer::setNonRealtime (bool isNonRealtime)
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return false;

    nonRealtime = isNonRealtime;

    for (auto& slot : slots)
    {
        if (slot.instrument != nullptr)
            slot.instrument->setNonRealtime (isNonRealtime);

        if (slot.insert != nullptr)
            slot.insert->setNonRealtime (isNonRealtime);
    }

    return true;
}

void RackRenderer::process (juce::AudioBuffer<float>& output, const juce::MidiBuffer* slotMidi,
                            juce::AudioPlayHead* playHead)
{
    const auto numSamples = output.getNumSamples();
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || ! prepared)
    {
        heldReleases.hold (slotMidi, numSamples);
        return;
    }

    for (auto& slot : slots)
    {
        updatePlayHead (slot.instrument.get(), playHead);
        updatePlayHead (slot.insert.get(), playHead);
    }

    std::array<int, numSlots> activeSlots {};
    int numActive = 0;

    for (int s = 0; s < numSlots; ++s)
    {
        if (slots[(size_t)s].instrument != nullptr)
            activeSlots[(size_t)numActive++] = s;
        else
            heldReleases.forget (s); // nobody left to release
    }

    std::array<float, numSlots> targets {};
    std::array<float, numSlots> increments {};
    std::array<float, numSlots> rampGains {};

    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[(size_t)s];
        targets[(size_t)s] = slot.gain.load();
        increments[(size_t)s] = numSamples > 0 ? (targets[(size_t)s] - slot.lastGain) / (float)numSamples : 0.0f;
        rampGains[(size_t)s] = slot.lastGain;
    }

    const auto useThePool = numActive >= 2 && multicore.load() && renderPool != nullptr;
    const auto numOutputChannels = output.getNumChannels();
    SlotRenderTask task (*this, slotMidi, increments.data(), rampGains.data(), numOutputChannels);

    // The slot buffers hold blockSize samples; a longer host block is rendered in pieces, with the gain
    // ramps running over the whole block.
    RenderPool::Piece piece;

    do
    {
        piece.numSamples = juce::jmin (blockSize, numSamples - piece.start);

        if (! useThePool || ! renderPool->dispatch (task, activeSlots.data(), numActive, piece))
            for (int i = 0; i < numActive; ++i)
                task.perform (activeSlots[(size_t)i], piece);

        // Each slot arrives with its ramp applied; only the sum, in slot order, is left to this thread.
        for (int i = 0; i < numActive && piece.numSamples > 0; ++i)
        {
            const auto& source = slots[(size_t)activeSlots[(size_t)i]].instrumentBuffer;
            const auto numSourceChannels = source.getNumChannels();

            for (int c = 0; c < numOutputChannels && numSourceChannels > 0; ++c)
                juce::FloatVectorOperations::add (output.getWritePointer (c, piece.start),
                                                  source.getReadPointer (juce::jmin (c, numSourceChannels - 1)),
                                                  piece.numSamples);
        }

        piece.start += piece.numSamples;
    } while (piece.start < numSamples);

    for (int s = 0; s < numSlots; ++s)
        slots[(size_t)s].lastGain = targets[(size_t)s];

    const auto masterTarget = masterGain.load();

    if (! output.hasBeenCleared() && numSamples > 0)
    {
        const auto increment = (masterTarget - lastMasterGain) / (float)numSamples;

        for (int c = 0; c < numOutputChannels; ++c)
        {
            auto* out = output.getWritePointer (c);
            auto g = lastMasterGain;

            for (int j = 0; j < numSamples; ++j)
            {
                out[j] *= g;
                g += increment;
            }
        }
    }

    lastMasterGain = masterTarget;
}

void RackRenderer::SlotRenderTask::perform (int item, RenderPool::Piece piece)
{
    renderer.renderSlot (item, piece, slotMidi[item]);
    rampGains[item] =
        renderer.applyGainRamp (item, piece.numSamples, rampGains[item], increments[item], numOutputChannels);
}

float RackRenderer::applyGainRamp (int slotIndex, int numSamples, float startGain, float increment,
                                   int numOutputChannels)
{
    auto& buffer = slots[(size_t)slotIndex].instrumentBuffer;
    auto g = startGain;

    // The channels the mix reads: output channel c takes channel min(c, last). Every channel ramps from
    // the same start, one addition of the increment per sample, in float.
    for (int c = 0; c < juce::jmin (numOutputChannels, buffer.getNumChannels()); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        g = startGain;

        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] *= g;
            g += increment;
        }
    }

    return g;
}

void RackRenderer::renderSlot (int slotIndex, RenderPool::Piece piece, const juce::MidiBuffer& source)
{
    auto& slot = slots[(size_t)slotIndex];
    const auto numSamples = piece.numSamples;

    slot.midi.clear();

    if (piece.start == 0)
        heldReleases.addTo (slotIndex, slot.midi);

    slot.midi.addEvents (source, piece.start, numSamples, -piece.start);

    auto& instrumentBuffer = slot.instrumentBuffer;
    jassert (instrumentBuffer.getNumSamples() >= numSamples);

    const auto numChannels = instrumentBuffer.getNumChannels();
    juce::AudioBuffer<float> out (instrumentBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    out.clear();

    // A plug-in whose layout changed since it was prepared may ask for more channels than its buffer has:
    // it stays silent rather than run outside the buffer.
    if (fitsChannels (*slot.instrument, numChannels))
        slot.instrument->processBlock (out, slot.midi);

    auto* insert = slot.insert.get();

    if (insert == nullptr)
        return;

    const auto ins = insert->getTotalNumInputChannels();
    const auto outs = insert->getTotalNumOutputChannels();
    const auto numInsertChannels = juce::jmax (ins, outs);
    auto& insertBuffer = slot.insertBuffer;

    // An insert without inputs or outputs, or that does not fit its buffer, is bypassed.
    if (ins < 1 || outs < 1 || numInsertChannels > insertBuffer.getNumChannels() ||
        insertBuffer.getNumSamples() < numSamples)
        return;

    juce::AudioBuffer<float> fx (insertBuffer.getArrayOfWritePointers(), numInsertChannels, numSamples);
    fx.clear();

    for (int c = 0; c < juce::jmin (numChannels, juce::jmin (ins, 2)); ++c)
        fx.copyFrom (c, 0, out, c, 0, numSamples);

    insert->processBlock (fx, slot.midi);

    for (int c = 0; c < juce::jmin (numChannels, juce::jmin (outs, 2)); ++c)
        out.copyFrom (c, 0, fx, c, 0, numSamples);
}

std::unique_ptr<juce::AudioPluginInstance> RackRenderer::exchange (int slotIndex, PluginRole role,
                                                                   std::unique_ptr<juce::AudioPluginInstance> instance)
{
    const juce::ScopedLock sl (lock);
    auto& slot = slots[(size_t)slotIndex];
    auto& place = role == PluginRole::instrument ? slot.instrument : slot.insert;

    auto previous = std::move (place);

    if (previous != nullptr)
        previous->releaseResources();

    place = std::move (instance);

    if (place != nullptr)
    {
        if (role == PluginRole::insert)
            layOutInsert (*place);
        else
            place->enableAllBuses();

        if (prepared)
        {
            prepareSlot (slot, role);
            slot.midi.ensureSize (midiReserveBytes);
        }
    }

    return previous;
}

void RackRenderer::releaseAllPlugins()
{
    const juce::ScopedLock sl (lock);

    for (auto& slot : slots)
    {
        if (slot.instrument != nullptr)
            slot.instrument->releaseResources();

        if (slot.insert != nullptr)
            slot.insert->releaseResources();
    }
}

void RackRenderer::prepareSlot (RackSlot& slot, PluginRole role)
{
    auto& instance = *slot.pluginAt (role);

    // A hosted VST3 plug-in that is already active skips preparing when its rate and block size match,
    // and they would match after setRateAndBufferSizeDetails: it would then get blocks longer than it
    // prepared for. Released first when they change, it prepares for the new ones.
    if (instance.getBlockSize() > 0 && (instance.getSampleRate() != sampleRate || instance.getBlockSize() != blockSize))
        instance.releaseResources();

    instance.setNonRealtime (nonRealtime);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);

    // Read after preparing: a plug-in may change its layout there. The buffer holds every channel the
    // plug-in reads or writes, inputs included.
    const auto ins = instance.getTotalNumInputChannels();
    const auto outs = instance.getTotalNumOutputChannels();

    if (role == PluginRole::instrument)
        slot.instrumentBuffer.setSize (juce::jmax (2, ins, outs), blockSize);
    else
        slot.insertBuffer.setSize (juce::jmax (16, ins, outs), blockSize);
}
} // namespace vellicor
