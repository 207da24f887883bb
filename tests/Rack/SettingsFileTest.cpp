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

class SharedSettingsStress : public SharedSettings
{
};

bool waitForFile (const juce::File& file)
{
    for (int i = 0; i < 3000 && ! file.exists(); ++i)
        juce::Thread::sleep (10);

    return file.exists();
}

/** Another instance in a process of its own (tests/helpers/SharedSettingsPeer.cpp), started with its
    handshake folder, its name and mode, and waiting for "go" there once it has opened the file. */
class Peer
{
public:
    Peer (const juce::String& name, const juce::String& mode = {})
    {
        handshake.deleteRecursively();
        handshake.createDirectory();
        juce::StringArray arguments { VH_SETTINGS_PEER, handshake.getFullPathName(), name };

        if (mode.isNotEmpty())
            arguments.add (mode);

        started = process.start (arguments, 0) && waitForFile (handshake.getChildFile ("opened"));
    }

    /** Creates the file of that name in the handshake folder: "go", "release". */
    bool tell (const char* what) { return handshake.getChildFile (what).create(); }
    bool hasSaid (const char* what) { return waitForFile (handshake.getChildFile (what)); }

    bool finishedWell (int timeoutMs)
    {
        return process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
    }

    const juce::File handshake = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("handshake");
    juce::ChildProcess process;
    bool started = false;
};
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

    // A change through the whole object is written at once, over a file it read long ago.
    third->setValue (scanPathKey, "/more-plugins");
    EXPECT_FALSE (third->hasUnsavedChanges());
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

TEST_F (SharedSettings, AChangeIsWrittenAtOnceOverWhatOthersSavedMeanwhile)
{
    SettingsFile first, second;
    ASSERT_TRUE (addPreset (second, "Second"));
    first.setValue ("lastPluginScanPath_VST3", "/plugins");
    EXPECT_FALSE (first.hasUnsavedChanges());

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

    Peer peer ("Second");
    ASSERT_TRUE (peer.started);

    ASSERT_TRUE (makeChanges (settings, list, store, "First"));
    ASSERT_TRUE (peer.tell ("go"));
    ASSERT_TRUE (peer.finishedWell (30000));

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

// Two processes change the file at the same time, many times each: each its own entries, and its own
// plug-in types in the list entry both share. Each re-read, change and write of the file holds its
// lock, so neither writes over what the other saved since it read the file.
TEST_F (SharedSettingsStress, TwoProcessesChangingAtOnceLoseNothing)
{
    // Every write re-reads and writes a file that grows with each change. The sanitizers, which see this
    // process's side only, need far fewer of them to see its threads meet and its memory used.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int changesEach = 40;
#else
    constexpr int changesEach = 200;
#endif
    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);

    Peer peer ("Second", juce::String (changesEach));
    ASSERT_TRUE (peer.started);
    ASSERT_TRUE (peer.tell ("go"));

    for (int i = 0; i < changesEach; ++i)
        ASSERT_TRUE (makeChange (settings, list, store, "First", i)) << i;

    ASSERT_TRUE (peer.finishedWell (300000));

    juce::StringArray expected;

    for (const auto* name : { "First", "Second" })
        for (int i = 0; i < changesEach; ++i)
            expected.add (name + juce::String (i));

    expected.sort (false);

    SettingsFile fresh;
    juce::KnownPluginList freshList;
    PluginListStore freshStore (freshList, fresh);
    EXPECT_EQ (typeNames (freshList).joinIntoString (" "), expected.joinIntoString (" "));

    for (const auto& item : expected)
        EXPECT_EQ (fresh.getValue ("key" + item), juce::String (item.getTrailingIntValue())) << item;
}

// Another process holds the file's lock for long (stopped in the middle of a write, say). A change waits
// for it only so long, is kept, and is written once the lock is free; so is the plug-in list. An object
// that goes while the lock is still held writes its change without it rather than lose it.
TEST_F (SharedSettings, BusyLockDelaysAChangeButNeverLosesIt)
{
    constexpr auto scanPathKey = "lastPluginScanPath_VST3";
    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);
    auto leaving = std::make_unique<SettingsFile>();

    Peer holder ("Holder", "hold");
    ASSERT_TRUE (holder.started);
    ASSERT_TRUE (holder.tell ("go"));
    ASSERT_TRUE (holder.hasSaid ("locked"));

    const auto waitsForTheLock = [] (const std::function<void()>& action)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        action();
        const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
        // Waited for the lock, and not for ever; the margin is for a busy machine's file writes.
        return waited >= SettingsFile::lockTimeoutMs && waited < 4.0 * SettingsFile::lockTimeoutMs;
    };

    // As the plug-in list window saves its scan folders: a save through the whole object writes nothing
    // without the lock either.
    EXPECT_TRUE (waitsForTheLock (
        [&]
        {
            settings.setValue (scanPathKey, "/plugins");
            settings.saveIfNeeded();
        }));
    EXPECT_TRUE (settings.hasUnsavedChanges());

    list.addType (testType ("First"));
    EXPECT_TRUE (waitsForTheLock ([&] { EXPECT_FALSE (store.save()); }));

    EXPECT_TRUE (waitsForTheLock ([&] { leaving->setValue ("leaving", "kept"); }));
    EXPECT_TRUE (waitsForTheLock ([&] { leaving.reset(); }));

    {
        SettingsFile onDisk;
        juce::KnownPluginList onDiskList;
        PluginListStore onDiskStore (onDiskList, onDisk);
        EXPECT_EQ (onDisk.getValue (scanPathKey), "");
        EXPECT_EQ (onDisk.getValue ("leaving"), "kept");
        EXPECT_EQ (typeNames (onDiskList), juce::StringArray ("Holder"));
    }

    // Once the lock is free, the delayed save and the list's next try write what waited.
    ASSERT_TRUE (holder.tell ("release"));
    ASSERT_TRUE (holder.finishedWell (30000));
    const auto firstInFile = []
    {
        SettingsFile onDisk;
        juce::KnownPluginList onDiskList;
        PluginListStore onDiskStore (onDiskList, onDisk);
        return onDiskList.getTypeForFile (testType ("First").fileOrIdentifier) != nullptr;
    };

    for (int i = 0; i < 200 && (settings.hasUnsavedChanges() || ! firstInFile()); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_FALSE (settings.hasUnsavedChanges());

    SettingsFile fresh;
    juce::KnownPluginList freshList;
    PluginListStore freshStore (freshList, fresh);
    EXPECT_EQ (typeNames (freshList), juce::StringArray ("First", "Holder"));
    EXPECT_EQ (presetNames (fresh), juce::StringArray ("Holder"));
    EXPECT_EQ (fresh.getValue (scanPathKey), "/plugins");
    EXPECT_EQ (fresh.getValue ("leaving"), "kept");
}
