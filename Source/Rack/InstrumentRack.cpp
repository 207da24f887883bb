#include "InstrumentRack.h"

#include "Common/UntrustedXml.h"

#include <climits>
#include <cmath>
#include <optional>

namespace vellicor
{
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

bool fitsChannels (const juce::AudioProcessor& processor, int numChannels)
{
    return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()) <= numChannels;
}

void updatePlayHead (juce::AudioPluginInstance* instance, juce::AudioPlayHead* playHead)
{
    if (instance != nullptr && instance->getPlayHead() != playHead)
        instance->setPlayHead (playHead);
}

const juce::Identifier slotType ("SLOT");
const juce::Identifier indexProperty ("index");
const juce::Identifier descriptionProperty ("description");
const juce::Identifier stateProperty ("state");

const juce::Identifier& roleTag (InstrumentRack::PluginRole role)
{
    static const juce::Identifier instrumentTag ("INSTRUMENT");
    static const juce::Identifier insertTag ("INSERT");
    return role == InstrumentRack::PluginRole::instrument ? instrumentTag : insertTag;
}

/** Calls f on the message thread once the millisecond counter has reached dueMs. JUCE's timers may fire up
    to a tenth of a second early (their thread counts the time since its last wake-up), so an early call
    waits out the rest. */
void callWhenDue (double dueMs, std::function<void()> f)
{
    const auto remaining = (int)std::ceil (dueMs - juce::Time::getMillisecondCounterHiRes());

    juce::Timer::callAfterDelay (juce::jmax (1, remaining),
                                 [dueMs, f]
                                 {
                                     if (juce::Time::getMillisecondCounterHiRes() < dueMs)
                                         callWhenDue (dueMs, f);
                                     else
                                         f();
                                 });
}

constexpr int maxStateSizeDigits = 10; // INT_MAX has ten

/** Reads a saved state text (the size in bytes, a dot, six bits per character). JUCE's reader sizes the
    block from the size field before it looks at the data, so a negative, overflowing or absurd size
    would become a huge allocation: only a size that the characters after the dot actually carry, and
    that fits the int a plug-in receives, is accepted. */
bool readStateText (const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar ('.');

    if (dot < 1 || dot > maxStateSizeDigits)
        return false;

    std::uint64_t size = 0;
    auto p = text.getCharPointer();

    for (int i = 0; i < dot; ++i)
    {
        const auto c = p.getAndAdvance();

        if (c < '0' || c > '9')
            return false;

        size = size * 10 + (std::uint64_t) (c - '0');
    }

    if (size > (std::uint64_t)INT_MAX)
        return false;

    // JUCE decodes the characters '+' (43) to 'z' (122) and skips every other one.
    std::uint64_t numDataCharacters = 0;

    for (++p; ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= '+' && c <= 'z')
            ++numDataCharacters;
    }

    if (size * 8 > numDataCharacters * 6)
        return false;

    return block.fromBase64Encoding (text);
}
} // namespace

InstrumentRack::InstrumentRack()
    : renderPool (RenderPool::getShared())
{
    masterReference.getSharedPointer (this);
    formatManager.addFormat (new juce::VST3PluginFormat());
    knownPlugins.setCustomScanner (std::make_unique<OutOfProcessScanner>());
    settings = std::make_unique<SettingsFile>();
    pluginListStore = std::make_unique<PluginListStore> (knownPlugins, *settings);
    knownPlugins.addChangeListener (this);
}

InstrumentRack::~InstrumentRack()
{
    // Pending message-thread callbacks check the weak reference and then use the rack, and pending
    // creations are messages to the format manager's formats: keeping the message thread still while
    // the reference is cleared and every member goes makes both safe when the host destroys the plug-in
    // on another thread. The lock is let go when the last member has gone.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        destructionLock.emplace();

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

            const auto channel = (size_t)midi::channelIndexOf (metadata);
            const auto number = (size_t)midi::numberOf (metadata);

            if (midi::isNoteOff (metadata))
            {
                // A note-on with velocity 0 is held back as a plain note-off.
                const auto isNoteOnForm = midi::threeByteStatusOf (metadata) == midi::noteOnStatus;
                held.noteOffs[channel][number] = (std::uint8_t) (isNoteOnForm ? 1 : midi::valueOf (metadata) + 1);
                held.any = true;
            }
            else if (midi::isController (metadata) && (int)number == midi::allNotesOffController)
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
        for (size_t note = 0; note < (size_t)midi::numNotes; ++note)
        {
            if (const auto velocity = held.noteOffs[channel][note]; velocity > 0)
            {
                const std::uint8_t bytes[] = { (std::uint8_t) (midi::noteOffStatus | channel), (std::uint8_t)note,
                                               (std::uint8_t) (velocity - 1) };
                midi.addEvent (bytes, 3, 0);
            }
        }

        if (held.allNotesOff[channel])
        {
            const std::uint8_t bytes[] = { (std::uint8_t) (midi::controllerStatus | channel),
                                           (std::uint8_t)midi::allNotesOffController, 0 };
            midi.addEvent (bytes, 3, 0);
        }
    }

    held = {};
}

void InstrumentRack::setPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance)
{
    installPlugin (slotIndex, role, std::move (instance), notRestored);
}

void InstrumentRack::installPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance,
                                    std::uint64_t restoreId)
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

    {
        const juce::ScopedLock sl (keptEntriesLock);
        auto& kept = keptEntries[(size_t)slotIndex][(size_t)role];

        if (restoreId == notRestored || kept.restoreId == restoreId)
            kept = {};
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

juce::AudioPluginInstance* InstrumentRack::pluginAt (int slotIndex, PluginRole role) const
{
    const auto& slot = slots[(size_t)slotIndex];
    return role == PluginRole::instrument ? slot.instrument.get() : slot.insert.get();
}

void InstrumentRack::loadPluginAsync (int slotIndex, PluginRole role, const juce::PluginDescription& description,
                                      LoadCallback onDone)
{
    loadPluginAttempt (slotIndex, role, description, std::move (onDone), 1, notRestored);
}

void InstrumentRack::loadPluginAttempt (int slotIndex, PluginRole role, const juce::PluginDescription& description,
                                        LoadCallback onDone, int attempt, std::uint64_t restoreId)
{
    const juce::WeakReference<InstrumentRack> weakRack (this);

    // sampleRate and blockSize change only in prepare, which holds the message thread still.
    formatManager.createPluginInstanceAsync (
        description, sampleRate, blockSize,
        [weakRack, slotIndex, role, onDone, description, attempt,
         restoreId] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            auto* rack = weakRack.get();

            if (rack == nullptr)
                return; // the instance goes with this call

            if (instance != nullptr && role == PluginRole::insert && attempt == 1 &&
                instance->getBusCount (true) == 0 && instance->getBusCount (false) == 0)
            {
                // An effect that comes up without any buses may come up whole on a second attempt.
                instance.reset();
                callWhenDue (juce::Time::getMillisecondCounterHiRes() + insertRetryDelayMs,
                             [weakRack, slotIndex, role, description, onDone, restoreId]
                             {
                                 if (auto* r = weakRack.get())
                                     r->loadPluginAttempt (slotIndex, role, description, onDone, 2, restoreId);
                             });
                return;
            }

            const auto created = instance != nullptr;

            if (created)
                rack->installPlugin (slotIndex, role, std::move (instance), restoreId);

            if (onDone)
                onDone (! created && error.isEmpty() ? juce::translate ("Could not create the plugin instance")
                                                     : error);
        });
}

void InstrumentRack::saveState (juce::ValueTree& rackTree)
{
    // Instances are exchanged on the message thread only; holding it still keeps a save on the host's
    // thread from reading a slot while it is exchanged.
    const MessageThreadLock messageThreadLock;

    for (int i = 0; i < numSlots; ++i)
    {
        juce::ValueTree slotTree (slotType);
        slotTree.setProperty (indexProperty, i, nullptr);

        for (const auto role : { PluginRole::instrument, PluginRole::insert })
        {
            juce::ValueTree kept;
            {
                const juce::ScopedLock sl (keptEntriesLock);
                const auto& entry = keptEntries[(size_t)i][(size_t)role].entry;

                if (entry.isValid())
                    kept = entry.createCopy();
            }

            if (kept.isValid())
                slotTree.appendChild (kept, nullptr);
            else
                writeInstance (slotTree, roleTag (role), pluginAt (i, role));
        }

        rackTree.appendChild (slotTree, nullptr);
    }
}

void InstrumentRack::writeInstance (juce::ValueTree& slotTree, const juce::Identifier& tag,
                                    juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;

    juce::ValueTree entry (tag);
    juce::PluginDescription description;
    instance->fillInPluginDescription (description);
    // Hosted VST3 plug-ins stamp the description with the time it is filled in, which would make every
    // save of an unchanged project differ from the last.
    description.lastInfoUpdateTime = juce::Time();

    if (const auto xml = description.createXml())
        entry.setProperty (descriptionProperty, xml->toString(), nullptr);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    entry.setProperty (stateProperty, state.toBase64Encoding(), nullptr);

    slotTree.appendChild (entry, nullptr);
}

void InstrumentRack::restoreState (const juce::ValueTree& rackTree)
{
    for (const auto& child : rackTree)
    {
        if (! child.hasType (slotType))
            continue;

        const auto index = (int)child.getProperty (indexProperty);

        if (! juce::isPositiveAndBelow (index, numSlots))
            continue;

        restoreInstance (index, PluginRole::instrument, child.getChildWithName (roleTag (PluginRole::instrument)));
        restoreInstance (index, PluginRole::insert, child.getChildWithName (roleTag (PluginRole::insert)));
    }
}

void InstrumentRack::restoreInstance (int slotIndex, PluginRole role, const juce::ValueTree& entry)
{
    const auto descriptionText = entry.getProperty (descriptionProperty).toString();
    const auto stateText = entry.getProperty (stateProperty).toString();

    if (descriptionText.isEmpty())
        return;

    // A saved description is outside input: the framework's parser hangs on some damaged texts.
    const auto xml = parseUntrustedXml (descriptionText);

    if (xml == nullptr)
        return;

    juce::PluginDescription description;

    if (! description.loadFromXml (*xml))
        return;

    // Until its plug-in is installed, the entry is what a save writes for this slot and role: a plug-in
    // that is missing here, fails to load or is still loading keeps its saved settings.
    std::uint64_t restoreId = notRestored;
    {
        juce::ValueTree kept (roleTag (role));
        kept.copyPropertiesAndChildrenFrom (entry, nullptr);

        const juce::ScopedLock sl (keptEntriesLock);
        restoreId = ++lastRestoreId;
        keptEntries[(size_t)slotIndex][(size_t)role] = { kept, restoreId };
    }

    // The rack tab never offers the plug-in itself; a crafted state must not make it host itself either,
    // which would load instance after instance. The entry stays as restored.
    if (description.name == productName)
        return;

    const juce::WeakReference<InstrumentRack> weakRack (this);

    juce::MessageManager::callAsync (
        [weakRack, slotIndex, role, description, stateText, restoreId]
        {
            if (auto* rack = weakRack.get())
                rack->loadPluginAttempt (slotIndex, role, description,
                                         stateApplier (weakRack, slotIndex, role, stateText), 1, restoreId);
        });
}

InstrumentRack::LoadCallback InstrumentRack::stateApplier (juce::WeakReference<InstrumentRack> rack, int slotIndex,
                                                           PluginRole role, juce::String stateText)
{
    return [rack, slotIndex, role, stateText] (const juce::String& error)
    {
        auto* target = rack.get();

        if (target == nullptr || error.isNotEmpty())
            return;

        juce::MemoryBlock block;

        if (! readStateText (stateText, block) || block.isEmpty())
            return;

        if (auto* instance = target->pluginAt (slotIndex, role))
            instance->setStateInformation (block.getData(), (int)block.getSize());
    };
}
} // namespace vellicor
