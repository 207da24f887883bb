#pragma once

#include "Editor/UserCurvePresetStore.h"
#include "Rack/PluginListStore.h"
#include "Rack/SettingsFile.h"

/** The changes that each instance makes in the shared-settings tests, in this process or in the
    SharedSettingsPeer program: one plug-in type in its list and one curve preset, both named after it. */
namespace settingspeer
{
constexpr auto presetsKey = "userCurvePresets";

inline juce::PluginDescription testType (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "VST3";
    description.manufacturerName = "Corvanel Tests";
    description.fileOrIdentifier = "/plugins/" + name + ".vst3";
    description.uniqueId = name.hashCode();
    description.isInstrument = true;
    return description;
}

/** Saves a curve preset named name through the Notes tab's store, as a user of that instance would. */
inline bool addPreset (vellicor::SettingsFile& settings, const juce::String& name)
{
    vellicor::UserCurvePresetStore store (&settings);
    store.loadPresets();
    return store.addOrReplacePreset (name, vellicor::makeDefaultLaneCurve()) >= 0 && ! settings.needsToBeSaved();
}

inline bool makeChanges (vellicor::SettingsFile& settings, juce::KnownPluginList& list,
                         vellicor::PluginListStore& store, const juce::String& name)
{
    list.addType (testType (name));
    return store.save() && addPreset (settings, name);
}

inline juce::StringArray typeNames (const juce::KnownPluginList& list)
{
    juce::StringArray names;

    for (const auto& type : list.getTypes())
        names.add (type.name);

    names.sort (false);
    return names;
}

inline juce::StringArray presetNames (vellicor::SettingsFile& settings)
{
    juce::StringArray names;

    if (const auto presets = settings.getXmlValue (presetsKey))
        for (auto* preset : presets->getChildIterator())
            names.add (preset->getStringAttribute ("name"));

    names.sort (false);
    return names;
}
} // namespace settingspeer
