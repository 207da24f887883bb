#include "RackTestPlugins.h"

#include <cmath>
#include <map>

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
        record->alive.fetch_add (1);
    }

    ~InProcessInstance() override { record->alive.fetch_sub (1); }

    const juce::String getName() const override { return name; }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = InProcessFormat::describe (name); }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        const juce::MessageManagerLock messageManagerLock;
        destData = state;
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        const juce::MessageManagerLock messageManagerLock;
        state.replaceAll (data, (size_t)sizeInBytes);
        record->statesSet.fetch_add (1);
    }

private:
    static BusesProperties busesFor (Buses buses)
    {
        const auto stereo = juce::AudioChannelSet::stereo();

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

/** A message that posts the next one until none are left, then sets done. */
void postChain (std::shared_ptr<bool> done, int left)
{
    juce::MessageManager::callAsync (
        [done, left]
        {
            if (left == 0)
                *done = true;
            else
                postChain (done, left - 1);
        });
}

} // namespace

juce::PluginDescription InProcessFormat::describe (const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = formatName;
    d.fileOrIdentifier = "inprocess:" + name;
    d.manufacturerName = "Corvanel Tests";
    d.isInstrument = ! name.startsWith ("Fx");
    d.uniqueId = d.deprecatedUid = name.hashCode();
    return d;
}

void InProcessFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                            PluginCreationCallback callback)
{
    auto create = [r = record, name = description.name, callback]
    {
        r->created.fetch_add (1);
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;

        using Buses = InProcessInstance::Buses;

        if (name == "Synth" || name == "SynthWithWarning")
            instance = std::make_unique<InProcessInstance> (name, Buses::output, r);
        else if (name == "Fx")
            instance = std::make_unique<InProcessInstance> (name, Buses::inputAndOutput, r);
        else if (name == "NoBuses")
            instance = std::make_unique<InProcessInstance> (name, Buses::none, r);
        else if (name == "NoBusesAtFirst")
            instance = std::make_unique<InProcessInstance> (
                name, r->noBusesAtFirstMade++ == 0 ? Buses::none : Buses::inputAndOutput, r);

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
    const auto pending = std::move (deferred);
    deferred.clear();

    for (const auto& create : pending)
        create();

    return (int)pending.size();
}

std::shared_ptr<InProcessFormat::Record> addInProcessFormat (InstrumentRack& rack)
{
    auto record = std::make_shared<InProcessFormat::Record>();
    rack.formatManager.addFormat (new InProcessFormat (record));
    return record;
}

bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

bool drainMessages()
{
    constexpr int generations = 4;
    auto done = std::make_shared<bool> (false);
    postChain (done, generations);
    return runMessageLoopUntil ([done] { return *done; });
}

juce::File testPluginBundle (const juce::String& variant)
{
    return juce::File (VH_TEST_PLUGIN_DIR).getChildFile (variant + ".vst3");
}

juce::ValueTree rackEntry (InstrumentRack::PluginRole role, const juce::String& description, const juce::String& state)
{
    juce::ValueTree entry (role == InstrumentRack::PluginRole::instrument ? "INSTRUMENT" : "INSERT");
    entry.setProperty ("description", description, nullptr);
    entry.setProperty ("state", state, nullptr);
    return entry;
}

juce::File recorderBundle()
{
    return juce::File (VH_RECORDER_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle)
{
    static std::map<juce::String, juce::PluginDescription> descriptions;
    juce::VST3PluginFormat format;
    const auto path = bundle.getFullPathName();

    if (descriptions.count (path) == 0)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);

        if (found.isEmpty())
            return nullptr;

        descriptions[path] = *found[0];
    }

    juce::String error;
    return format.createInstanceFromDescription (descriptions[path], 44100.0, 512, error);
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& variant)
{
    return load (testPluginBundle (variant));
}

void apply (juce::AudioPluginInstance& instance, const Settings& settings)
{
    const auto set = [&instance] (const juce::String& name, float normalised)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                p->setValue (normalised);
    };

    // The plug-in's ranges: gain 0..2, dc -1..1, cost 0..10000.
    set ("gain", settings.gain / 2.0f);
    set ("swap", settings.swap ? 1.0f : 0.0f);
    set ("dcLeft", (settings.dcLeft + 1.0f) / 2.0f);
    set ("dcRight", (settings.dcRight + 1.0f) / 2.0f);
    set ("cost", (float)settings.cost / 10000.0f);
}

juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity);
}

juce::AudioBuffer<float> renderBlock (InstrumentRack& rack, SlotMidi& midi, int numSamples,
                                      juce::AudioPlayHead* playHead)
{
    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();
    rack.process (output, midi.data(), playHead);
    return output;
}

ToneInstance::ToneInstance (float dcLeftToUse, float dcRightToUse, int costToUse)
    : dcLeft (dcLeftToUse)
    , dcRight (dcRightToUse)
    , cost (costToUse)
{
}

void ToneInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto event = midi.cbegin();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
        {
            const auto message = (*event).getMessage();

            if (message.isNoteOn())
            {
                note = message.getNoteNumber();
                amplitude = 0.25f * (float)message.getVelocity() / 127.0f;
                phaseIncrement =
                    juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / sampleRate;
            }
            else if ((message.isNoteOff() && message.getNoteNumber() == note) || message.isAllNotesOff())
            {
                note = -1;
            }
        }

        auto tone = 0.0f;

        if (note >= 0)
        {
            tone = amplitude * (float)std::sin (phase);
            phase += phaseIncrement;
        }

        for (int step = 0; step < cost; ++step)
            work = work * 0.999f + 0.001f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, c == 0 ? dcLeft + tone : dcRight + 0.5f * tone);
    }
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

    if (messageManager->existsAndIsLockedByCurrentThread())
        return;

    juce::WaitableEvent cleanedUp;
    juce::MessageManager::callAsync ([&cleanedUp] { cleanedUp.signal(); });
    cleanedUp.wait (-1);
}

void MessageThreadInstance::prepareToPlay (double, int)
{
    const juce::MessageManagerLock messageManagerLock;
}

LockHolder::LockHolder (InstrumentRack& rack)
    : thread (
          [this, &rack]
          {
              const juce::ScopedLock sl (rack.lock);
              locked.signal();
              done.wait (-1);
          })
{
    locked.wait (-1);
}

LockHolder::~LockHolder()
{
    done.signal();
    thread.join();
}
} // namespace racktest
