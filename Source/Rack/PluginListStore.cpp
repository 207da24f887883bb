/*
 * Keeps a known-plug-in list in the shared "pluginList" settings entry by merging three ways at
 * each save. lastSaved holds what this list wrote last, the file holds what any instance wrote
 * since, and the live list holds the current state. Entries are compared as re-serialised
 * description XML, keyed by identity. A save whose lock was busy re-arms a timer that retries
 * until updateXmlEntry runs its callback.
 */
#include "PluginListStore.h"

namespace vellicor
{
namespace
{
// The identity under which the list itself tells types apart.
juce::String identityOf (const juce::PluginDescription& description)
{
    // Newline-joined, so two types count as one only when file or identifier, deprecated UID and
    // unique ID all match.
    return description.fileOrIdentifier + "\n" + juce::String (description.deprecatedUid) + "\n" +
           juce::String (description.uniqueId);
}

juce::PluginDescription descriptionFrom (const juce::String& xmlText)
{
    juce::PluginDescription description;

    // Text that does not parse leaves a default description.
    if (const auto xml = juce::parseXML (xmlText))
        description.loadFromXml (*xml);

    return description;
}

template <typename Value>
const Value* find (const std::map<juce::String, Value>& map, const juce::String& key)
{
    const auto it = map.find (key);
    return it != map.end() ? &it->second : nullptr;
}

template <typename Value>
bool sameEntry (const Value* a, const Value* b)
{
    // Two missing entries count as equal; a missing and a present one never do.
    return a == nullptr ? b == nullptr : (b != nullptr && *a == *b);
}
} // namespace

PluginListStore::PluginListStore (juce::KnownPluginList& listToKeep, SettingsFile& settingsFile)
    : list (listToKeep)
    , settings (settingsFile)
{
    if (const auto xml = settings.getXmlValue (settingsKey))
        list.recreateFromXml (*xml);

    // The baseline is the list as loaded, so a save right away finds no changes of this list's
    // own.
    lastSaved = contentOf (list.createXml().get());
}

PluginListStore::~PluginListStore()
{
    stopTimer();

    // A save still waiting for the lock is written without it, so this list's changes are not
    // lost.
    if (waitingForLock)
        save (SettingsFile::IfLockIsBusy::writeWithoutIt);
}

bool PluginListStore::save (SettingsFile::IfLockIsBusy ifLockIsBusy)
{
    Content written;
    bool updated = false;
    const auto saved = settings.updateXmlEntry (
        settingsKey,
        [&] (std::unique_ptr<juce::XmlElement> inFile)
        {
            updated = true;
            // The merge runs before createXml, so the written XML carries other instances' changes
            // as well as ours.
            takeInChangesOfOthers (contentOf (inFile.get()));
            auto xml = list.createXml();
            written = contentOf (xml.get());
            return xml;
        },
        ifLockIsBusy);

    // After a failed write this list's changes still count as its own, to be written next time.
    if (saved)
        lastSaved = std::move (written);

    // The lock was busy: nobody else would write this list's changes before its next change.
    waitingForLock = ! updated;

    if (waitingForLock)
        startTimer (retryIntervalMs);
    else
        stopTimer();

    return saved;
}

void PluginListStore::timerCallback()
{
    save();
}

PluginListStore::Content PluginListStore::contentOf (const juce::XmlElement* listXml)
{
    Content content;

    // A missing entry or a foreign tag reads as an empty list, so every type in lastSaved then
    // counts as removed by others.
    if (listXml == nullptr || ! listXml->hasTagName ("KNOWNPLUGINS"))
        return content;

    for (auto* child : listXml->getChildIterator())
    {
        juce::PluginDescription description;

        if (child->hasTagName ("BLACKLISTED"))
            content.blacklist.insert (child->getStringAttribute ("id"));
        else if (description.loadFromXml (*child))
            content.types[identityOf (description)] = description.createXml()->toString();
    }

    return content;
}

void PluginListStore::takeInChangesOfOthers (const Content& inFile)
{
    const auto current = contentOf (list.createXml().get());
    std::set<juce::String> identities;

    for (const auto& [identity, xml] : lastSaved.types)
        identities.insert (identity);

    for (const auto& [identity, xml] : inFile.types)
        identities.insert (identity);

    // Example: saved X, ours X, theirs missing means another instance removed it, so removeType.
    // If ours is Y, this list's change wins and the entry is skipped.
    for (const auto& identity : identities)
    {
        const auto* saved = find (lastSaved.types, identity);
        const auto* theirs = find (inFile.types, identity);
        const auto* ours = find (current.types, identity);

        // Take the file's version only of what this list has left as it was at its last save.
        if (! sameEntry (ours, saved) || sameEntry (theirs, saved))
            continue;

        // On removal, ours is non-null: theirs is null and differs from saved, so saved and the
        // equal ours are both present.
        if (theirs != nullptr)
            list.addType (descriptionFrom (*theirs));
        else
            list.removeType (descriptionFrom (*ours));
    }

    std::set<juce::String> files (lastSaved.blacklist);
    files.insert (inFile.blacklist.begin(), inFile.blacklist.end());

    for (const auto& file : files)
    {
        const auto saved = lastSaved.blacklist.count (file) > 0;
        const auto theirs = inFile.blacklist.count (file) > 0;
        const auto ours = current.blacklist.count (file) > 0;

        // Same rule per file: follow the file only where ours still equals saved and theirs
        // differs.
        if (ours != saved || theirs == saved)
            continue;

        if (theirs)
            list.addToBlacklist (file);
        else
            list.removeFromBlacklist (file);
    }
}
} // namespace vellicor
