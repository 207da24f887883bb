#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace vellicor
{
/** The per-user settings file (known-plug-in list, curve presets, the plug-in list window's scan folders).

    Every instance in every process holds its own object for the same file. A plain properties file writes
    its whole content on every save, which would put back what this instance read at start-up over the
    entries that other instances saved since. This one keeps only its own changes on top of what the file
    holds, so a save changes only the entries this instance changed.

    Every change is written at once, as one read-modify-write of the file under its process-wide lock
    (SettingsFileLock): re-read the file, put this object's changes on top, write. The wait for the lock
    is bounded by lockTimeoutMs. When it runs out (another process holds the lock that long, say because
    it is stopped in a debugger), the change is kept in this object and written by the framework's
    delayed save, which tries again every few seconds until it gets the lock; an object that goes with a
    change still unwritten waits once more and then writes without the lock rather than lose it.
*/
class SettingsFile : public juce::PropertiesFile
{
public:
    static constexpr auto crashListFileName = "RecentlyCrashedPlugins.txt";

    /** The longest a change waits, on the message thread, for another instance's write to finish. */
    static constexpr int lockTimeoutMs = 2000;

    enum class IfLockIsBusy
    {
        giveUp,
        writeWithoutIt
    };

    /** ~/.config/VellicorHost/VellicorHost.settings on Linux. */
    static juce::File getDefaultFile();
    static Options getOptions();

    /** Opens the file at its default place and reads it, if it exists. */
    SettingsFile();
    ~SettingsFile() override;

    /** The plug-in list window's record of the file being scanned, beside the settings file. */
    juce::File getDeadMansPedalFile() const;

    /** Takes in what other instances saved since this object last read or wrote the file, keeping the
        changes this object has not saved yet. */
    void refresh();

    /** Changes one XML entry from the file's current content and writes the file at once, all under the
        file's lock: update receives the entry as the file holds it now (null when absent) and returns the
        new one (null removes it). Returns false when the file could not be written, or when the lock was
        busy too long: then, unless told to write without it, nothing has changed and update was not
        called. */
    bool
    updateXmlEntry (const juce::String& key,
                    const std::function<std::unique_ptr<juce::XmlElement> (std::unique_ptr<juce::XmlElement>)>& update,
                    IfLockIsBusy ifLockIsBusy = IfLockIsBusy::giveUp);

    /** True while a change of this object has not reached the file: its lock was busy or the write failed. */
    bool hasUnsavedChanges() const;

    /** Tries once more to write what this object has not saved yet, waiting for the lock as a change does
        (the delayed save does this every few seconds). True when nothing is left unsaved. */
    bool writeUnsavedChanges();

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    bool writeChanges (IfLockIsBusy ifLockIsBusy);
    /** Writes the file with this object's changes on top of what it holds (re-read first unless the caller
        just did); the caller holds the file's lock. */
    bool writeChangesLocked (bool readFileFirst);
    void mergeWithFile();

    // What this object and the file last agreed on; this object's own changes are its differences from it.
    juce::StringPairArray synced;
    // The content after the last change or merge: what the file holds once a save has gone through.
    juce::StringPairArray lastSeen;
    // This object's changes are not all in the file yet. The framework's own flag stays false, so that a
    // save through the base class (the plug-in list window calls saveIfNeeded) never writes unlocked.
    bool unsaved = false;
    bool insideUpdate = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
} // namespace vellicor
