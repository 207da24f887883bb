#include "SettingsPeer.h"

#include <gtest/gtest.h>

using namespace vellicor;
using namespace settingspeer;

namespace
{
/** Each test starts without a settings file (this process's HOME is a fresh folder of its own). */
class SharedSettings : public ::testing::Test
{
protected:
    void SetUp() override { SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively(); }
};

bool waitForFile (const juce::File& file)
{
    for (int i = 0; i < 3000 && ! file.exists(); ++i)
        juce::Thread::sleep (10);

    return file.exists();
}
} // namespace

TEST_F (SharedSettings, FileLivesInTheUsersConfigFolderAsXml)
{
    SettingsFile settings;
    EXPECT_EQ (settings.getFile(), juce::File ("~/.config/VellicorHost/VellicorHost.settings"));
    EXPECT_EQ (settings.getDeadMansPedalFile(), juce::File ("~/.config/VellicorHost/RecentlyCrashedPlugins.txt"));

    ASSERT_TRUE (addPreset (settings, "Soft"));
    const auto xml = juce::parseXML (settings.getFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
}

// All of them opened the file before any changed it, as plug-in instances in one project do.
TEST_F (SharedSettings, TwoInstancesKeepEachOthersChanges)
{
    constexpr auto scanPathKey = "lastPluginScanPath_VST3";
    SettingsFile first, second;
    auto third = std::make_unique<SettingsFile>();
    juce::KnownPluginList firstList, secondList;
    PluginListStore firstStore (firstList, first), secondStore (secondList, second);

    ASSERT_TRUE (makeChanges (first, firstList, firstStore, "First"));
    ASSERT_TRUE (makeChanges (second, secondList, secondStore, "Second"));

    // The plug-in list window saves its scan folders through the whole object, which has not seen the
    // second instance's changes.
    first.setValue (scanPathKey, "/plugins");
    ASSERT_TRUE (first.saveIfNeeded());

    // A change left for the delayed save is written when its object goes, over a file it read long ago.
    third->setValue (scanPathKey, "/more-plugins");
    third.reset();

    SettingsFile fresh;
    juce::KnownPluginList freshList;
    PluginListStore freshStore (freshList, fresh);
    EXPECT_EQ (typeNames (freshList), juce::StringArray ("First", "Second"));
    EXPECT_EQ (presetNames (fresh), juce::StringArray ("First", "Second"));
    EXPECT_EQ (fresh.getValue (scanPathKey), "/more-plugins");

    first.refresh();
    EXPECT_EQ (presetNames (first), juce::StringArray ("First", "Second"));
    EXPECT_EQ (first.getValue (scanPathKey), "/more-plugins");
}

TEST_F (SharedSettings, DelayedSaveKeepsWhatOthersSavedMeanwhile)
{
    SettingsFile first, second;
    first.setValue ("lastPluginScanPath_VST3", "/plugins");
    ASSERT_TRUE (addPreset (second, "Second"));

    // The first object's own save, 3000 ms after its change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3500);
    EXPECT_FALSE (first.needsToBeSaved());

    SettingsFile fresh;
    EXPECT_EQ (fresh.getValue ("lastPluginScanPath_VST3"), "/plugins");
    EXPECT_EQ (presetNames (fresh), juce::StringArray ("Second"));
}

// The other process opens the file first and changes it last, so each writes over a file that changed
// after it read it.
TEST_F (SharedSettings, TwoProcessesKeepEachOthersChanges)
{
    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);

    const auto handshake = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("handshake");
    handshake.deleteRecursively();
    ASSERT_TRUE (handshake.createDirectory());

    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray { VH_SETTINGS_PEER, handshake.getFullPathName(), "Second" }, 0));
    ASSERT_TRUE (waitForFile (handshake.getChildFile ("opened")));

    ASSERT_TRUE (makeChanges (settings, list, store, "First"));
    ASSERT_TRUE (handshake.getChildFile ("go").create());
    ASSERT_TRUE (peer.waitForProcessToFinish (30000));
    EXPECT_EQ (peer.getExitCode(), 0u);

    SettingsFile fresh;
    juce::KnownPluginList freshList;
    PluginListStore freshStore (freshList, fresh);
    EXPECT_EQ (typeNames (freshList), juce::StringArray ("First", "Second"));
    EXPECT_EQ (presetNames (fresh), juce::StringArray ("First", "Second"));

    // This instance's next save takes the other's type into its own list.
    list.addType (testType ("Third"));
    ASSERT_TRUE (store.save());
    EXPECT_EQ (typeNames (list), juce::StringArray ("First", "Second", "Third"));
}
