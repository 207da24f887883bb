#pragma once

#include "InProgramFormat.h"
#include "plugins/PluginDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** A plug-in format inside the test program, for loading into the rack through its format manager as the
    Instrument tab does, with no plug-in modules. The description's name picks what a creation gives:

    - "Fail:<text>": nothing, with the error text after the colon (which may be empty).
    - a name starting with "Fx": an insert with stereo input and output; "NoBuses...": no buses at all;
      any other name: an instrument with a stereo output.
    - a name containing "Editor": the instance has an editor of its own, 120 x 80 px; the others have none.

    Instances are named after their description and have two parameters. With deferCreation set, creations
    wait until the test calls completeDeferred. */
namespace editorfakes
{
struct FakeRecord
{
    int created = 0;
    int alive = 0;
    /** Instances destroyed while an editor of theirs still existed. */
    int destroyedWithEditor = 0;
    bool deferCreation = false;
    std::vector<std::function<void()>> deferred;

    int completeDeferred()
    {
        auto pending = std::move (deferred);
        deferred.clear();

        for (auto& creation : pending)
            creation();

        return (int)pending.size();
    }
};

class FixedEditor : public juce::AudioProcessorEditor
{
public:
    explicit FixedEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setSize (120, 80);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkcyan); }
};

class FakeInstance : public PluginDefaults<juce::AudioPluginInstance>
{
public:
    FakeInstance (const juce::String& nameToUse, std::shared_ptr<FakeRecord> recordToUse)
        : PluginDefaults (busesFor (nameToUse))
        , name (nameToUse)
        , record (std::move (recordToUse))
    {
        addHostedParameter (std::make_unique<Parameter> ("Cutoff", 0.5f));
        addHostedParameter (std::make_unique<Parameter> ("Resonance", 0.2f));
        ++record->alive;
    }

    ~FakeInstance() override
    {
        if (getActiveEditor() != nullptr)
            ++record->destroyedWithEditor;

        --record->alive;
    }

    const juce::String getName() const override { return name; }
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = name;
        d.pluginFormatName = "Fake";
        d.fileOrIdentifier = "fake:" + name;
    }

    bool hasEditor() const override { return name.contains ("Editor"); }
    juce::AudioProcessorEditor* createEditor() override { return hasEditor() ? new FixedEditor (*this) : nullptr; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioPluginInstance::processBlock;
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    struct Parameter : public juce::AudioPluginInstance::HostedParameter
    {
        Parameter (const juce::String& nameToUse, float initial)
            : name (nameToUse)
            , value (initial)
        {
        }

        juce::String getParameterID() const override { return name.toLowerCase(); }
        float getValue() const override { return value; }
        void setValue (float newValue) override { value = newValue; }
        float getDefaultValue() const override { return 0.5f; }
        juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

        juce::String name;
        float value;
    };

    static BusesProperties busesFor (const juce::String& name)
    {
        const auto stereo = juce::AudioChannelSet::stereo();

        if (name.startsWith ("NoBuses"))
            return {};

        if (name.startsWith ("Fx"))
            return BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);

        return BusesProperties().withOutput ("Output", stereo, true);
    }

    juce::String name;
    std::shared_ptr<FakeRecord> record;
};

class FakeFormat : public testplugins::InProgramFormat
{
public:
    static constexpr auto formatName = "Fake";

    explicit FakeFormat (std::shared_ptr<FakeRecord> recordToUse)
        : InProgramFormat (formatName)
        , record (std::move (recordToUse))
    {
    }

    static juce::PluginDescription describe (const juce::String& name)
    {
        return testplugins::InProgramFormat::describe (formatName, name);
    }

private:
    void createPluginInstance (const juce::PluginDescription& description, double, int,
                               PluginCreationCallback callback) override
    {
        auto create = [r = record, name = description.name, callback]
        {
            ++r->created;

            if (name.startsWith ("Fail:"))
                callback (nullptr, name.fromFirstOccurrenceOf (":", false, false));
            else
                callback (std::make_unique<FakeInstance> (name, r), {});
        };

        if (record->deferCreation)
            record->deferred.push_back (std::move (create));
        else
            create();
    }

    std::shared_ptr<FakeRecord> record;
};
} // namespace editorfakes
