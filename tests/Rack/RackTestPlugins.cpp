/*
 * Test plug-ins and helpers for the rack tests. InProcessFormat makes an InProcessInstance for
 * each known description name, choosing its buses and an optional error text, and notes every
 * creation, every living instance and every state call in a Record shared with the test. With
 * deferCreation set, creations wait in the record until completeDeferred runs them. The remaining
 * helpers build rack entries and MIDI, render one block into a cleared stereo buffer, and hold the
 * rack's lock from a separate thread.
 */
#include "RackTestPlugins.h"
#include "RackTestAccess.h"

using namespace vellicor;

namespace racktest
{
namespace
{
/** What InProcessFormat creates: keeps its state and counts itself in the format's record. */
class InProcessInstance : public MessageThreadInstance
{
public:
    enum class Buses
    {
        none,
        output,
        inputAndOutput
    };

    InProcessInstance (const juce::String& nameToUse, Buses buses, std::shared_ptr<InProcessFormat::Record> recordToUse)
        : MessageThreadInstance (busesFor (buses))
        , name (nameToUse)
        , record (std::move (recordToUse))
    {
        // alive counts the instances now living, so tests can see when the rack destroys one.
        record->alive.fetch_add (1);
    }

    ~InProcessInstance() override { record->alive.fetch_sub (1); }

    const juce::String getName() const override { return name; }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = InProcessFormat::describe (name); }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        // State calls take the message manager lock, so they behave as if on the message thread
        // whichever thread makes them.
        const juce::MessageManagerLock messageManagerLock;
        destData = state;
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        const juce::MessageManagerLock messageManagerLock;
        state.replaceAll (data, (size_t)sizeInBytes);
        // Counted on every call, even with zero bytes, so a caller that skips empty states shows
        // up as a lower count.
        record->statesSet.fetch_add (1);
    }

private:
    static BusesProperties busesFor (Buses buses)
    {
        const auto stereo = juce::AudioChannelSet::stereo();

        // none gives a plug-in with no buses at all.
        if (buses == Buses::none)
            return {};

        if (buses == Buses::output)
            return BusesProperties().withOutput ("Output", stereo, true);

        return BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
    }

    juce::String name;
    std::shared_ptr<InProcessFormat::Record> record;
    juce::MemoryBlock state;
};

} // namespace

void InProcessFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                            PluginCreationCallback callback)
{
    // Takes the record, the name and the callback by value, so a held creation can still run after
    // this call returns.
    auto create = [r = record, name = description.name, callback]
    {
        r->created.fetch_add (1);
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;

        using Buses = InProcessInstance::Buses;

        // Any other name gives no instance, so "Fail" and "FailWithText" reach the callback with
        // null. "NoBusesAtFirst" makes its first instance without buses and every later one with
        // input and output.
        if (name == "Synth" || name == "SynthWithWarning")
            instance = std::make_unique<InProcessInstance> (name, Buses::output, r);
        else if (name == "Fx")
            instance = std::make_unique<InProcessInstance> (name, Buses::inputAndOutput, r);
        else if (name == "NoBuses")
            instance = std::make_unique<InProcessInstance> (name, Buses::none, r);
        else if (name == "NoBusesAtFirst")
            instance = std::make_unique<InProcessInstance> (
                name, r->noBusesAtFirstMade++ == 0 ? Buses::none : Buses::inputAndOutput, r);

        // "SynthWithWarning" gives both an instance and an error text.
        if (name == "SynthWithWarning")
            error = "Warning";
        else if (name == "FailWithText")
            error = "Broken plug-in";

        callback (std::move (instance), error);
    };

    if (record->deferCreation)
        record->deferred.push_back (std::move (create));
    else
        create();
}

int InProcessFormat::Record::completeDeferred()
{
    // Moves the list out first, so a creation that is held again can add to deferred without
    // disturbing this loop; clear leaves the moved-from vector empty.
    const auto pending = std::move (deferred);
    deferred.clear();

    for (const auto& create : pending)
        create();

    // Returns how many creations ran.
    return (int)pending.size();
}

std::shared_ptr<InProcessFormat::Record> addInProcessFormat (InstrumentRack& rack)
{
    auto record = std::make_shared<InProcessFormat::Record>();
    // The manager takes ownership of the format, while the caller shares the record.
    rack.formatManager().addFormat (new InProcessFormat (record));
    return record;
}

juce::ValueTree rackEntry (InstrumentRack::PluginRole role, const juce::String& description, const juce::String& state)
{
    juce::ValueTree entry (role == InstrumentRack::PluginRole::instrument ? "INSTRUMENT" : "INSERT");
    entry.setProperty ("description", description, nullptr);
    entry.setProperty ("state", state, nullptr);
    return entry;
}

juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity);
}

juce::AudioBuffer<float> renderBlock (InstrumentRack& rack, SlotMidi& midi, int numSamples,
                                      juce::AudioPlayHead* playHead)
{
    juce::AudioBuffer<float> output (2, numSamples);
    // Cleared, so the output starts silent whatever process does with the buffer.
    output.clear();
    rack.process (output, midi.data(), playHead);
    return output;
}

ToneInstance::ToneInstance (const TestPluginSettings& settingsToUse)
    : settings (settingsToUse)
{
}

void ToneInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Cleared first, so the tone is added to silence rather than to the input.
    buffer.clear();
    tone.addTo (buffer, midi, settings);
}

GainInstance::GainInstance (float gainToUse)
    : SilentInstance (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , gain (gainToUse)
{
}

void GainInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.applyGain (gain);
}

MessageThreadInstance::~MessageThreadInstance()
{
    auto* messageManager = juce::MessageManager::getInstance();

    // Waiting on the message thread while this thread holds its lock would deadlock, so
    // destruction returns at once.
    if (messageManager->existsAndIsLockedByCurrentThread())
        return;

    // Otherwise it posts a message and waits until the message thread has run it, so messages
    // queued before it have been handled first.
    juce::WaitableEvent cleanedUp;
    juce::MessageManager::callAsync ([&cleanedUp] { cleanedUp.signal(); });
    cleanedUp.wait (-1);
}

void MessageThreadInstance::prepareToPlay (double, int)
{
    // Takes and releases the message manager lock, so preparing waits for the message thread.
    const juce::MessageManagerLock messageManagerLock;
}

// The thread takes the rack's lock and keeps it until done is signalled; the constructor waits for
// locked, so the lock is held once it returns.
LockHolder::LockHolder (InstrumentRack& rack)
    : thread (
          [this, &rack]
          {
              const juce::ScopedLock sl (RackTestAccess::lock (rack));
              locked.signal();
              done.wait (-1);
          })
{
    locked.wait (-1);
}

LockHolder::~LockHolder()
{
    // Signalling done lets the thread leave its scope and release the lock before join returns.
    done.signal();
    thread.join();
}
} // namespace racktest
