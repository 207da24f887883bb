#pragma once

#include "Editor/UserCurvePresetStore.h"
#include "Rack/PluginListStore.h"
#include "Rack/SettingsFile.h"

#include <functional>

/** The changes that each instance makes in the shared-settings tests, in this process or in the
    SharedSettingsPeer program: one plug-in type in its list and one curve preset, both named after it, or
    many changes of the kinds the plug-in makes. */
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
    return store.addOrReplacePreset (name, vellicor::makeDefaultLaneCurve()) >= 0 && ! settings.hasUnsavedChanges();
}

inline bool makeChanges (vellicor::SettingsFile& settings, juce::KnownPluginList& list,
                         vellicor::PluginListStore& store, const juce::String& name)
{
    list.addType (testType (name));
    return store.save() && addPreset (settings, name);
}

/** The i-th of many changes that an instance makes at the same time as another: a plug-in type of its own
    in the list entry that both share, and an entry of its own through the whole object (as the plug-in list
    window saves its scan folders), both named after it and i. A write that found the file's lock busy too
    long is tried again, as the plug-in's delayed saves do; true once both changes are in the file. */
inline bool makeChange (vellicor::SettingsFile& settings, juce::KnownPluginList& list, vellicor::PluginListStore& store,
                        const juce::String& name, int i)
{
    const auto untilWritten = [] (const std::function<bool()>& write)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
            if (write())
                return true;

        return false;
    };

    const auto item = name + juce::String (i);
    settings.setValue ("key" + item, i);
    settings.saveIfNeeded();
    list.addType (testType (item));
    return untilWritten ([&] { return settings.writeUnsavedChanges(); }) && untilWritten ([&] { return store.save(); });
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
