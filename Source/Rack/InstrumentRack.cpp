#include "InstrumentRack.h"

#include <optional>

namespace
{
/** Holds the message thread between two of its messages, so that work the host runs on its own thread
    never overlaps installation or the message thread's callbacks. Free on the message thread itself;
    without a message manager there is no message thread to keep out. */
class MessageThreadLock
{
public:
    MessageThreadLock()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};

constexpr std::uint8_t allNotesOffController = 123;

bool fitsChannels (const juce::AudioProcessor& processor, int numChannels)
{
    return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()) <= numChannels;
}

void updatePlayHead (juce::AudioPluginInstance* instance, juce::AudioPlayHead* playHead)
{
    if (instance != nullptr && instance->getPlayHead() != playHead)
        instance->setPlayHead (playHead);
}
} // namespace

InstrumentRack::InstrumentRack()
    : renderPool (RenderPool::getShared())
{
    formatManager.addFormat (new juce::VST3PluginFormat());
    knownPlugins.setCustomScanner (std::make_unique<OutOfProcessScanner>());
    settings = std::make_unique<SettingsFile>();
    pluginListStore = std::make_unique<PluginListStore> (knownPlugins, *settings);
    knownPlugins.addChangeListener (this);
}

InstrumentRack::~InstrumentRack()
{
    // Pending message-thread callbacks check the weak reference and then use the rack: keeping the
    // message thread still while the reference is cleared and the plug-ins go makes that check safe
    // when the host destroys the plug-in on another thread.
    const MessageThreadLock messageThreadLock;

    // A list change still waiting for its message is written now rather than lost.
    knownPlugins.dispatchPendingMessages();
    knownPlugins.removeChangeListener (this);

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

    masterReference.clear();
    renderPool.reset();

    // In the order the members would go: the slots from last to first, each insert before its instrument.
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot)
    {
        slot->insert.reset();
        slot->instrument.reset();
    }
}

void InstrumentRack::changeListenerCallback (juce::ChangeBroadcaster*)
{
    pluginListStore->save();
}

void InstrumentRack::prepare (double newSampleRate, int newBlockSize, bool isNonRealtime)
{
    // Hosted plug-ins take the message manager lock while they prepare: taking it first keeps the
    // message thread, which may be waiting for the rack lock in setPlugin, from deadlocking with us.
    const MessageThreadLock messageThreadLock;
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

void InstrumentRack::release()
{
    const juce::ScopedLock sl (lock);
    prepared = false;
}

bool InstrumentRack::setNonRealtime (bool isNonRealtime)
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

void InstrumentRack::process (juce::AudioBuffer<float>& output, juce::MidiBuffer* slotMidi,
                              juce::AudioPlayHead* playHead)
{
    const auto numSamples = output.getNumSamples();
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || ! prepared)
    {
        holdReleases (slotMidi, numSamples);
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
            heldReleases[(size_t)s] = {}; // nobody left to release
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

    // The slot buffers hold blockSize samples; a longer host block is rendered in pieces, with the gain
    // ramps running over the whole block.
    int start = 0;

    do
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        renderOffset = start;

        if (! useThePool || ! renderPool->dispatch (&InstrumentRack::renderSlotJob, this, activeSlots.data(), numActive,
                                                    slotMidi, length))
        {
            for (int i = 0; i < numActive; ++i)
            {
                const auto s = activeSlots[(size_t)i];
                renderSlot (s, length, slotMidi[s]);
            }
        }

        for (int i = 0; i < numActive && length > 0; ++i)
        {
            const auto s = (size_t)activeSlots[(size_t)i];
            const auto& source = slots[s].instrumentBuffer;
            const auto numSourceChannels = source.getNumChannels();
            const auto increment = increments[s];
            auto g = rampGains[s];

            for (int c = 0; c < numOutputChannels && numSourceChannels > 0; ++c)
            {
                const auto* in = source.getReadPointer (juce::jmin (c, numSourceChannels - 1));
                auto* out = output.getWritePointer (c, start);
                g = rampGains[s];

                for (int j = 0; j < length; ++j)
                {
                    out[j] += g * in[j];
                    g += increment;
                }
            }

            rampGains[s] = g;
        }

        start += length;
    } while (start < numSamples);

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

void InstrumentRack::renderSlotJob (void* context, int item, int numSamples, void* element)
{
    static_cast<InstrumentRack*> (context)->renderSlot (item, numSamples, *static_cast<juce::MidiBuffer*> (element));
}

void InstrumentRack::renderSlot (int slotIndex, int numSamples, const juce::MidiBuffer& source)
{
    auto& slot = slots[(size_t)slotIndex];

    slot.midi.clear();

    if (renderOffset == 0)
        addHeldReleases (slotIndex, slot.midi);

    slot.midi.addEvents (source, renderOffset, numSamples, -renderOffset);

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

void InstrumentRack::holdReleases (const juce::MidiBuffer* slotMidi, int numSamples)
{
    if (slotMidi == nullptr)
        return;

    for (size_t s = 0; s < (size_t)numSlots; ++s)
    {
        auto& held = heldReleases[s];

        for (const auto metadata : slotMidi[s])
        {
            if (metadata.samplePosition >= numSamples)
                break;

            if (metadata.numBytes != 3)
                continue;

            const auto status = metadata.data[0] & 0xf0;
            const auto channel = (size_t)(metadata.data[0] & 0x0f);
            const auto number = (size_t)(metadata.data[1] & 0x7f);
            const auto value = (std::uint8_t) (metadata.data[2] & 0x7f);

            if (status == 0x80 || (status == 0x90 && value == 0))
            {
                held.noteOffs[channel][number] = (std::uint8_t) (status == 0x80 ? value + 1 : 1);
                held.any = true;
            }
            else if (status == 0xb0 && number == allNotesOffController)
            {
                held.allNotesOff[channel] = true;
                held.any = true;
            }
        }
    }
}

void InstrumentRack::addHeldReleases (int slotIndex, juce::MidiBuffer& midi)
{
    auto& held = heldReleases[(size_t)slotIndex];

    if (! held.any)
        return;

    for (size_t channel = 0; channel < held.noteOffs.size(); ++channel)
    {
        for (size_t note = 0; note < 128; ++note)
        {
            if (const auto velocity = held.noteOffs[channel][note]; velocity > 0)
            {
                const std::uint8_t bytes[] = { (std::uint8_t) (0x80 | channel), (std::uint8_t)note,
                                               (std::uint8_t) (velocity - 1) };
                midi.addEvent (bytes, 3, 0);
            }
        }

        if (held.allNotesOff[channel])
        {
            const std::uint8_t bytes[] = { (std::uint8_t) (0xb0 | channel), allNotesOffController, 0 };
            midi.addEvent (bytes, 3, 0);
        }
    }

    held = {};
}

void InstrumentRack::setPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (! juce::isPositiveAndBelow (slotIndex, numSlots))
    {
        jassertfalse;
        return;
    }

    // Free on the message thread; on any other thread it keeps installation ordered with prepare and
    // destruction in the same way.
    const MessageThreadLock messageThreadLock;
    std::unique_ptr<juce::AudioPluginInstance> previous;

    {
        const juce::ScopedLock sl (lock);
        auto& slot = slots[(size_t)slotIndex];
        auto& place = role == PluginRole::instrument ? slot.instrument : slot.insert;

        previous = std::move (place);

        if (previous != nullptr)
            previous->releaseResources();

        place = std::move (instance);

        if (place != nullptr)
        {
            if (role == PluginRole::insert)
            {
                auto layout = place->getBusesLayout();

                if (! layout.inputBuses.isEmpty())
                    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();

                if (! layout.outputBuses.isEmpty())
                    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

                // A plug-in that refuses keeps its own layout; rendering checks whether it fits.
                place->setBusesLayout (layout);
            }
            else
            {
                place->enableAllBuses();
            }

            if (prepared)
            {
                prepareSlot (slot, role);
                slot.midi.ensureSize (midiReserveBytes);
            }
        }
    }

    // Listeners close every plug-in window before the replaced instance goes, and the audio thread,
    // which reaches slots only under the lock, can no longer be using it.
    sendSynchronousChangeMessage();
    previous.reset();
}

void InstrumentRack::unloadPlugin (int slotIndex, PluginRole role)
{
    setPlugin (slotIndex, role, {});
}

void InstrumentRack::prepareSlot (Slot& slot, PluginRole role)
{
    auto& instance = role == PluginRole::instrument ? *slot.instrument : *slot.insert;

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

void InstrumentRack::saveState (juce::ValueTree& rackTree)
{
    for (int i = 0; i < numSlots; ++i)
    {
        juce::ValueTree slotTree ("SLOT");
        slotTree.setProperty ("index", i, nullptr);
        rackTree.appendChild (slotTree, nullptr);
    }
}

void InstrumentRack::restoreState (const juce::ValueTree&) {}
