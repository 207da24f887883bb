#pragma once

#include "SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <set>

namespace vellicor
{
/** Keeps a known-plug-in list in the settings file's entry "pluginList", which every instance shares.

    Each instance holds a list of its own. A save writes this list's changes since its last save on top of
    what the entry holds now, and takes the changes that other instances saved meanwhile into this list: a
    type or blacklisted file that one instance added or removed stays added or removed for all of them.
    When both changed the same type, this instance's change wins.
*/
class PluginListStore
{
public:
    static constexpr auto settingsKey = "pluginList";

    /** Rebuilds the list from the entry, when the file holds one. */
    PluginListStore (juce::KnownPluginList& list, SettingsFile& settings);

    /** Writes the entry and the file at once. Returns false when the file could not be written. */
    bool save();

private:
    struct Content
    {
        std::map<juce::String, juce::String> types; // identity -> the description as XML text
        std::set<juce::String> blacklist;
    };

    static Content contentOf (const juce::XmlElement* listXml);
    void takeInChangesOfOthers (const Content& inFile);

    juce::KnownPluginList& list;
    SettingsFile& settings;
    Content lastSaved;

    JUCE_DECLARE_NON_COPYABLE (PluginListStore)
};
} // namespace vellicor
