// Another instance, in a process of its own, for the shared-settings tests:
//   SharedSettingsPeer <handshake folder> <name> [count | hold]
// opens the settings file, creates "opened" in the handshake folder, waits for "go" there, then makes
// its changes (settingspeer::makeChanges, or count times settingspeer::makeChange) over what it read at
// the start. With "hold" it takes the file's lock first, makes its changes, creates "locked" and keeps the
// lock until "release" appears, as an instance stopped in the middle of a write would.
// Exit code 0 on success.

#include "Rack/SettingsFileLock.h"
#include "SettingsPeer.h"

#include <juce_events/juce_events.h>

using namespace vellicor;

namespace
{
bool waitForFile (const juce::File& file)
{
    for (int i = 0; ! file.exists(); ++i)
    {
        if (i > 30000)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File handshake (juce::String::fromUTF8 (argv[1]));
    const auto name = juce::String::fromUTF8 (argv[2]);
    const auto mode = juce::String (argc > 3 ? argv[3] : "");

    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);

    if (! handshake.getChildFile ("opened").create() || ! waitForFile (handshake.getChildFile ("go")))
        return 1;

    if (mode == "hold")
    {
        const SettingsFileLock lock (settings.getFile(), 10000);

        if (! lock.isLocked() || ! settingspeer::makeChanges (settings, list, store, name) ||
            ! handshake.getChildFile ("locked").create())
            return 1;

        return waitForFile (handshake.getChildFile ("release")) ? 0 : 1;
    }

    if (mode.isEmpty())
        return settingspeer::makeChanges (settings, list, store, name) ? 0 : 1;

    for (int i = 0; i < mode.getIntValue(); ++i)
        if (! settingspeer::makeChange (settings, list, store, name, i))
            return 1;

    return 0;
}
