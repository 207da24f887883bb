#include "SettingsFile.h"

#include "Common/Constants.h"
#include "Rack/SettingsFileLock.h"

#include <map>
#include <set>

namespace vellicor
{
juce::PropertiesFile::Options SettingsFile::getOptions()
{
    Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = productName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The framework would lock only around its write; SettingsFileLock covers the whole read-modify-write.
    options.processLock = nullptr;
    return options;
}

juce::File SettingsFile::getDefaultFile()
{
    const auto options = getOptions();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + options.filenameSuffix);
}

SettingsFile::SettingsFile()
    : juce::PropertiesFile (getDefaultFile(), getOptions())
    , synced (getAllProperties())
    , lastSeen (synced)
{
}

SettingsFile::~SettingsFile()
{
    if (hasUnsavedChanges())
        writeChanges (IfLockIsBusy::writeWithoutIt);
}

juce::File SettingsFile::getDeadMansPedalFile() const
{
    return getFile().getSiblingFile (crashListFileName);
}

void SettingsFile::refresh()
{
    const juce::ScopedLock sl (getLock());

    if (! unsaved)
        synced = lastSeen;

    mergeWithFile();
}

bool SettingsFile::updateXmlEntry (
    const juce::String& key,
    const std::function<std::unique_ptr<juce::XmlElement> (std::unique_ptr<juce::XmlElement>)>& update,
    IfLockIsBusy ifLockIsBusy)
{
    // This object's lock first, then the file's, as a change through setValue takes them.
    const juce::ScopedLock sl (getLock());
    const SettingsFileLock fileLock (getFile(), lockTimeoutMs);

    if (! fileLock.isLocked() && ifLockIsBusy == IfLockIsBusy::giveUp)
        return false;

    refresh();
    std::unique_ptr<juce::XmlElement> inFile;

    // The file's own version, not this object's: after a failed save they differ.
    if (synced.containsKey (key))
        inFile = juce::parseXML (synced[key]);

    {
        const juce::ScopedValueSetter<bool> writtenBelow (insideUpdate, true);

        if (const auto updated = update (std::move (inFile)))
            setValue (key, updated.get());
        else
            removeValue (key);
    }

    // The file was read above, and nobody else can have written it since while the lock is held.
    return ! unsaved || writeChangesLocked (false);
}

bool SettingsFile::hasUnsavedChanges() const
{
    const juce::ScopedLock sl (getLock());
    return unsaved;
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock sl (getLock());

    // Nothing unsaved before this change: the last save wrote everything up to it.
    if (! unsaved)
        synced = lastSeen;

    unsaved = true;

    // Sends the change message and starts the delayed save, which is what tries again if this write
    // cannot get the lock now.
    juce::PropertiesFile::propertyChanged();
    setNeedsToBeSaved (false);

    if (! insideUpdate)
        writeChanges (IfLockIsBusy::giveUp);
}

bool SettingsFile::writeUnsavedChanges()
{
    return ! hasUnsavedChanges() || writeChanges (IfLockIsBusy::giveUp);
}

void SettingsFile::timerCallback()
{
    writeUnsavedChanges();
}

bool SettingsFile::writeChanges (IfLockIsBusy ifLockIsBusy)
{
    const juce::ScopedLock sl (getLock());
    const SettingsFileLock fileLock (getFile(), lockTimeoutMs);

    if (! fileLock.isLocked() && ifLockIsBusy == IfLockIsBusy::giveUp)
        return false;

    return writeChangesLocked (true);
}

bool SettingsFile::writeChangesLocked (bool readFileFirst)
{
    if (readFileFirst)
        mergeWithFile();

    // The framework's save also stops the delayed save, whether or not the write works.
    const auto written = save();
    setNeedsToBeSaved (false);

    if (written)
    {
        unsaved = false;
        lastSeen = getAllProperties();
    }

    return written;
}

void SettingsFile::mergeWithFile()
{
    auto readerOptions = getOptions();
    readerOptions.doNotSave = true;
    readerOptions.millisecondsBeforeSaving = -1;
    juce::PropertiesFile onDisk (getFile(), readerOptions);

    // A file that cannot be read is not taken for an empty one.
    if (! onDisk.isValidFile())
        return;

    const juce::ScopedLock sl (getLock());
    auto& current = getAllProperties();
    auto merged = onDisk.getAllProperties();

    // Looked up by key once each: a file with many entries would otherwise cost the square of their number.
    std::map<juce::String, juce::String> syncedValues;

    for (int i = 0; i < synced.size(); ++i)
        syncedValues.emplace (synced.getAllKeys()[i], synced.getAllValues()[i]);

    const std::set<juce::String> currentKeys (current.getAllKeys().begin(), current.getAllKeys().end());

    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];
        const auto syncedValue = syncedValues.find (key);

        if (syncedValue == syncedValues.end() || syncedValue->second != value)
            merged.set (key, value);
    }

    for (const auto& [key, value] : syncedValues)
        if (currentKeys.count (key) == 0)
            merged.remove (juce::StringRef (key));

    synced = onDisk.getAllProperties();
    current = merged;
    lastSeen = merged;
}
} // namespace vellicor
