#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What every plug-in format that lives inside a test program answers alike: it scans nothing, finds
    nothing on disk and knows its plug-ins by the identifiers "<format name in lower case>:<plug-in name>".
    A test's format adds only how it creates instances. */
namespace testplugins
{
class InProgramFormat : public juce::AudioPluginFormat
{
public:
    explicit InProgramFormat (const juce::String& formatNameToUse)
        : formatName (formatNameToUse)
    {
    }

    /** The named plug-in of the format: made by "Corvanel Tests", an instrument unless its name starts with "Fx". */
    static juce::PluginDescription describe (const juce::String& formatName, const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = formatName;
        d.fileOrIdentifier = formatName.toLowerCase() + ":" + name;
        d.manufacturerName = "Corvanel Tests";
        d.isInstrument = ! name.startsWith ("Fx");
        d.uniqueId = d.deprecatedUid = name.hashCode();
        return d;
    }

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String& id) override
    {
        return id.startsWith (formatName.toLowerCase() + ":");
    }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override
    {
        return id.fromFirstOccurrenceOf (":", false, false);
    }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    const juce::String formatName;
};
} // namespace testplugins
