#pragma once

#include "Rack/PluginListStore.h"
#include "Rack/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vellicor
{
/** What the user can load into the rack: the format manager (VST3 only), the known-plug-in list, which
    scans each file out of process (OutOfProcessScanner), and the per-user settings file that keeps the
    list in its entry "pluginList" from one run of the host to the next.

    The list is read from the settings file when the catalogue is made and written back after every
    change of the list (a scan, the plug-in list window). Message thread.
*/
class PluginCatalogue : private juce::ChangeListener
{
public:
    PluginCatalogue();
    /** A list change still waiting for its message is written before the catalogue goes. */
    ~PluginCatalogue() override;

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::KnownPluginList& getKnownPlugins() noexcept { return knownPlugins; }
    /** Never null. */
    SettingsFile& getSettings() noexcept { return *settings; }

    /** The plug-in list window's record of the file it is scanning, beside the settings file. */
    juce::File getDeadMansPedalFile() const { return settings->getDeadMansPedalFile(); }

private:
    /** The known-plug-in list changed: write "pluginList" at once. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<PluginListStore> listStore;

    JUCE_DECLARE_NON_COPYABLE (PluginCatalogue)
};
} // namespace vellicor
