/*
 * Finds the built plug-in bundles from paths fixed at build time, scans them with JUCE's VST3
 * format and opens instances as a host would. load keeps each bundle's first description as XML
 * text in a map keyed by full path and guarded by a mutex, so later loads of that bundle skip the
 * scan. A bundle with no plug-in yields null, stores nothing and is scanned again on its next
 * load. apply turns plain settings into each parameter's normalised 0..1 value, found by name.
 */
#include "TestPlugins.h"

#include <map>
#include <mutex>

namespace testplugins
{
juce::File vellicorBundle()
{
    return juce::File (VH_PLUGIN_BUNDLE);
}

juce::File recorderBundle()
{
    return juce::File (VH_RECORDER_BUNDLE);
}

juce::File faultyBundle()
{
    return juce::File (VH_FAULTY_BUNDLE);
}

juce::File testPluginBundle (const juce::String& variant)
{
    return juce::File (VH_TEST_PLUGIN_DIR).getChildFile (variant + ".vst3");
}

juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize)
{
    // Kept as text: a static of a class with a leak detector would outlive the detector's count and be
    // reported as leaked at exit.
    static std::mutex mutex;
    static std::map<juce::String, juce::String> descriptions;
    const auto path = bundle.getFullPathName();
    juce::PluginDescription description;

    {
        const std::scoped_lock lock (mutex);

        if (descriptions.count (path) == 0)
        {
            const auto found = scan (bundle);

            if (found.isEmpty())
                return nullptr;

            // Only the first description is kept; later loads parse this text back instead of
            // scanning.
            descriptions[path] = found[0]->createXml()->toString();
        }

        // Parsing stays under the lock because it reads the shared map.
        if (const auto xml = juce::parseXML (descriptions[path]); xml == nullptr || ! description.loadFromXml (*xml))
            return nullptr;
    }

    // Creation runs after the lock is released, so loads of different bundles can create instances
    // at the same time.
    juce::VST3PluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& variant)
{
    return load (testPluginBundle (variant));
}

void apply (juce::AudioPluginInstance& instance, const Settings& settings)
{
    const auto set = [&instance] (const juce::String& name, float normalised)
    {
        // Every parameter whose name, cut to 64 characters, matches gets the value; a name with no
        // match sets nothing.
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                p->setValue (normalised);
    };

    // The plug-in's ranges: gain 0..2, dc -1..1, cost 0..10000.
    set ("gain", settings.gain / 2.0f);
    set ("swap", settings.swap ? 1.0f : 0.0f);
    // For example, dcLeft -0.5 becomes (-0.5 + 1) / 2 = 0.25.
    set ("dcLeft", (settings.dcLeft + 1.0f) / 2.0f);
    set ("dcRight", (settings.dcRight + 1.0f) / 2.0f);
    // For example, a cost of 2500 becomes 0.25.
    set ("cost", (float)settings.cost / 10000.0f);
}
} // namespace testplugins
