// Another instance, in a process of its own, for the shared-settings tests:
//   SharedSettingsPeer <handshake folder> <name>
// opens the settings file, creates "opened" in the handshake folder, waits for "go" there, then makes
// its changes (settingspeer::makeChanges) over what it read at the start. Exit code 0 on success.

#include "SettingsPeer.h"

#include <juce_events/juce_events.h>

using namespace vellicor;

int main (int argc, char* argv[])
{
    if (argc < 3)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File handshake (juce::String::fromUTF8 (argv[1]));
    const auto name = juce::String::fromUTF8 (argv[2]);

    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);

    if (! handshake.getChildFile ("opened").create())
        return 1;

    for (int i = 0; ! handshake.getChildFile ("go").exists(); ++i)
    {
        if (i > 3000)
            return 1;

        juce::Thread::sleep (10);
    }

    return settingspeer::makeChanges (settings, list, store, name) ? 0 : 1;
}
