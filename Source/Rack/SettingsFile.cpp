#include "SettingsFile.h"

#include "Common/Constants.h"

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
    , fileLock (std::make_unique<juce::InterProcessLock> ("VellicorHost-settings"))
{
}

SettingsFile::~SettingsFile()
{
    // The base class would save too, but with only what this object holds.
    if (needsToBeSaved())
    {
        refresh();
        saveIfNeeded();
    }
}

juce::File SettingsFile::getDeadMansPedalFile() const
{
    return getFile().getSiblingFile (crashListFileName);
}

void SettingsFile::refresh()
{
    const juce::ScopedLock sl (getLock());

    if (! needsToBeSaved())
        synced = lastSeen;

    mergeWithFile();
}

bool SettingsFile::updateXmlEntry (
    const juce::String& key,
    const std::function<std::unique_ptr<juce::XmlElement> (std::unique_ptr<juce::XmlElement>)>& update)
{
    // Another process writing between this read and this write would lose its change. A process that
    // holds the lock for longer than any write takes is not waited for: the change is written regardless.
    const auto locked = fileLock->enter (lockTimeoutMs);
    const juce::ScopeGuard unlock { [&]
                                    {
                                        if (locked)
                                            fileLock->exit();
                                    } };

    std::unique_ptr<juce::XmlElement> inFile;

    {
        const juce::ScopedLock sl (getLock());
        refresh();

        // The file's own version, not this object's: after a failed save they differ.
        if (synced.containsKey (key))
            inFile = juce::parseXML (synced[key]);
    }

    if (const auto updated = update (std::move (inFile)))
        setValue (key, updated.get());
    else
        removeValue (key);

    return saveIfNeeded();
}

void SettingsFile::propertyChanged()
{
    // Nothing unsaved before this change: the last save wrote everything up to it.
    if (! needsToBeSaved())
        synced = lastSeen;

    mergeWithFile();
    juce::PropertiesFile::propertyChanged();
}

void SettingsFile::timerCallback()
{
    refresh();
    saveIfNeeded();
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

    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];

        if (! synced.containsKey (key) || synced[key] != value)
            merged.set (key, value);
    }

    for (const auto& key : synced.getAllKeys())
        if (! current.containsKey (key))
            merged.remove (juce::StringRef (key));

    synced = onDisk.getAllProperties();
    current = merged;
    lastSeen = merged;
}
} // namespace vellicor
