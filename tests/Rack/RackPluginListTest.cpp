/*
 * Tests that plug-in types a rack scans are written to the settings file and read back by the next
 * rack, that scanning the host's own bundle adds nothing, and that a change still pending when the
 * rack is destroyed is still written. Each test first deletes the settings folder, so it starts
 * with no saved list.
 */
#include "RackTestPlugins.h"

#include <gtest/gtest.h>

using namespace vellicor;

namespace
{
// The list sends its change messages asynchronously; the rack writes "pluginList" when one arrives.
void deliverListChanges()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

int scan (InstrumentRack& rack, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    // Scans with the first format, the only one the rack has; scanAndAddFile adds new types to the
    // rack's known list, true skips a file already listed, and found collects only this call's
    // types.
    rack.knownPlugins().scanAndAddFile (bundle.getFullPathName(), true, found, *rack.formatManager().getFormat (0));
    return found.size();
}
} // namespace

TEST (RackPluginList, ScannedTypesReachTheSettingsFileAndTheNextRack)
{
    // With the settings folder gone the first rack starts empty, so the one type the next rack
    // reads can only come from this scan.
    SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively();

    {
        InstrumentRack rack;
        ASSERT_EQ (rack.formatManager().getNumFormats(), 1);
        EXPECT_EQ (rack.formatManager().getFormat (0)->getName(), "VST3");
        EXPECT_EQ (rack.getDeadMansPedalFile(),
                   SettingsFile::getDefaultFile().getSiblingFile ("RecentlyCrashedPlugins.txt"));

        EXPECT_EQ (scan (rack, racktest::recorderBundle()), 1);
        deliverListChanges();

        const auto text = SettingsFile::getDefaultFile().loadFileAsString();
        EXPECT_TRUE (text.contains ("pluginList")) << text;
        EXPECT_TRUE (text.contains ("VhRecorder")) << text;
    }

    // Built after the first rack is destroyed, so it sees only what that rack wrote.
    InstrumentRack next;
    ASSERT_EQ (next.knownPlugins().getNumTypes(), 1);
    EXPECT_EQ (next.knownPlugins().getTypes()[0].name, "VhRecorder");
}

TEST (RackPluginList, TheRackNeverScansItself)
{
    SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively();
    InstrumentRack rack;
    EXPECT_EQ (scan (rack, testplugins::vellicorBundle()), 0);
    EXPECT_EQ (rack.knownPlugins().getNumTypes(), 0);
    EXPECT_TRUE (rack.knownPlugins().getBlacklistedFiles().isEmpty());
}

TEST (RackPluginList, AChangeStillWaitingAtDestructionIsWritten)
{
    SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively();

    {
        InstrumentRack rack;
        EXPECT_EQ (scan (rack, racktest::recorderBundle()), 1);
    }

    // No dispatch loop runs in this test, so the recorder can only be in the file if the rack
    // wrote its pending change while being destroyed.
    EXPECT_TRUE (SettingsFile::getDefaultFile().loadFileAsString().contains ("VhRecorder"));
}
