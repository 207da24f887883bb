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

    A save that cannot get the settings file's lock in time (SettingsFile::lockTimeoutMs) leaves the list
    as it is and is tried again every few seconds on the message thread until it goes through; one still
    pending when the store goes is written without the lock after a last wait.
*/
class PluginListStore : private juce::Timer
{
public:
    static constexpr auto settingsKey = "pluginList";

    /** Rebuilds the list from the entry, when the file holds one. */
    PluginListStore (juce::KnownPluginList& list, SettingsFile& settings);
    ~PluginListStore() override;

    /** Writes the entry and the file at once. Returns false when the file could not be written or its
        lock was busy too long; the list's changes are then written with a later save. */
    bool save (SettingsFile::IfLockIsBusy ifLockIsBusy = SettingsFile::IfLockIsBusy::giveUp);

private:
    struct Content
    {
        std::map<juce::String, juce::String> types; // identity -> the description as XML text
        std::set<juce::String> blacklist;
    };

    static constexpr int retryIntervalMs = 3000;

    void timerCallback() override;
    static Content contentOf (const juce::XmlElement* listXml);
    void takeInChangesOfOthers (const Content& inFile);

    juce::KnownPluginList& list;
    SettingsFile& settings;
    Content lastSaved;
    bool waitingForLock = false;

    JUCE_DECLARE_NON_COPYABLE (PluginListStore)
};
} // namespace vellicor
