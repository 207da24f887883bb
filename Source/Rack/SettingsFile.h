#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace vellicor
{
/** The per-user settings file (known-plug-in list, curve presets, the plug-in list window's scan folders).

    Every instance in every process holds its own object for the same file. A plain properties file writes
    its whole content on every save, which would put back what this instance read at start-up over the
    entries that other instances saved since. This one re-reads the file whenever one of its entries
    changes and before every save, and keeps only its own changes on top of what the file holds, so a
    save changes only the entries this instance changed.
*/
class SettingsFile : public juce::PropertiesFile
{
public:
    static constexpr auto crashListFileName = "RecentlyCrashedPlugins.txt";
    static constexpr int lockTimeoutMs = 2000;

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

    /** Changes one XML entry from the file's current content and writes the file at once: update receives
        the entry as the file holds it now (null when absent) and returns the new one (null removes it).
        Other processes' updates wait for this one to finish. Returns false when the file could not be
        written. */
    bool
    updateXmlEntry (const juce::String& key,
                    const std::function<std::unique_ptr<juce::XmlElement> (std::unique_ptr<juce::XmlElement>)>& update);

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void mergeWithFile();

    // What this object and the file last agreed on; this object's own changes are its differences from it.
    juce::StringPairArray synced;
    // The content after the last change or merge: what the file holds once a save has gone through.
    juce::StringPairArray lastSeen;
    // Held by every process around a read-modify-write of the file (one lock file, not one per settings file).
    std::unique_ptr<juce::InterProcessLock> fileLock;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
} // namespace vellicor
