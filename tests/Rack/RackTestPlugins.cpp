#include "RackTestPlugins.h"

#include <map>

namespace racktest
{
juce::File testPluginBundle (const juce::String& variant)
{
    return juce::File (VH_TEST_PLUGIN_DIR).getChildFile (variant + ".vst3");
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

LockHolder::LockHolder (InstrumentRack& rack)
{
    struct Holder : public juce::Thread
    {
        Holder (InstrumentRack& r, juce::WaitableEvent& l, juce::WaitableEvent& d)
            : juce::Thread ("rack lock holder")
            , rack (r)
            , locked (l)
            , done (d)
        {
        }

        void run() override
        {
            const juce::ScopedLock sl (rack.lock);
            locked.signal();
            done.wait (-1);
        }

        InstrumentRack& rack;
        juce::WaitableEvent& locked;
        juce::WaitableEvent& done;
    };

    thread = std::make_unique<Holder> (rack, locked, done);
    thread->startThread();
    locked.wait (-1);
}

LockHolder::~LockHolder()
{
    done.signal();
    thread->stopThread (-1);
}
} // namespace racktest
