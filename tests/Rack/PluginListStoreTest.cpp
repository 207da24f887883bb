/*
 * Checks PluginListStore, which ties a juce::KnownPluginList to the settings entry named
 * pluginList. Constructing a store fills the list from that entry, and save() writes the list back
 * together with what other instances saved in the meantime. Each test starts with no settings
 * folder and opens separate SettingsFile, list and store trios to act as separate instances. Some
 * tests also read the file on disk directly to check the exact shape that was written.
 */
#include "SettingsPeer.h"

#include <gtest/gtest.h>

using namespace vellicor;
using namespace settingspeer;

namespace
{
class PluginListStoreTest : public ::testing::Test
{
protected:
    // Deletes the whole folder of the default settings file, so no list saved by an earlier test
    // is loaded.
    void SetUp() override { SettingsFile::getDefaultFile().getParentDirectory().deleteRecursively(); }
};

/** The "pluginList" entry as the file on disk holds it. */
std::unique_ptr<juce::XmlElement> pluginListInFile()
{
    // Reads the file itself rather than going through SettingsFile, so the check sees what was
    // written to disk. It returns a copy of the first child of the VALUE named pluginList, or null
    // when the file is missing or unparsable or has no such child.
    const auto file = juce::parseXML (SettingsFile::getDefaultFile());

    if (file != nullptr)
        for (auto* value : file->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "pluginList" && value->getFirstChildElement() != nullptr)
                return std::make_unique<juce::XmlElement> (*value->getFirstChildElement());

    return nullptr;
}
} // namespace

TEST_F (PluginListStoreTest, WritesTheListAtOnceAndANewListStartsWithIt)
{
    {
        SettingsFile settings;
        juce::KnownPluginList list;
        PluginListStore store (list, settings);
        list.addType (testType ("Alpha"));
        list.addToBlacklist ("/plugins/Broken.vst3");
        // The entry is read back from disk straight after save(), while the store still exists.
        ASSERT_TRUE (store.save());

        const auto entry = pluginListInFile();
        ASSERT_NE (entry, nullptr);
        EXPECT_TRUE (entry->hasTagName ("KNOWNPLUGINS"));
        // The entry must hold nothing but one PLUGIN child per type followed by one BLACKLISTED
        // child per blacklisted path.
        EXPECT_EQ (entry->getNumAttributes(), 0);
        ASSERT_EQ (entry->getNumChildElements(), 2);
        EXPECT_TRUE (entry->getChildElement (0)->hasTagName ("PLUGIN"));
        EXPECT_EQ (entry->getChildElement (0)->getStringAttribute ("name"), "Alpha");
        EXPECT_TRUE (entry->getChildElement (1)->hasTagName ("BLACKLISTED"));
        EXPECT_EQ (entry->getChildElement (1)->getStringAttribute ("id"), "/plugins/Broken.vst3");
    }

    // A new store on a fresh list must load what the first one wrote.
    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);
    EXPECT_EQ (typeNames (list), juce::StringArray ("Alpha"));
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/plugins/Broken.vst3"));
}

TEST_F (PluginListStoreTest, MissingOrInvalidEntryStartsAnEmptyList)
{
    // A repeated attribute is refused as in every other outside input: the framework's reader would take it.
    for (const auto* entry : { "", "not xml", "<OTHER><PLUGIN name=\"x\"/></OTHER>",
                               "<KNOWNPLUGINS><PLUGIN name=\"x\" name=\"y\" file=\"/p/x.vst3\" "
                               "format=\"VST3\" uniqueId=\"1\"/></KNOWNPLUGINS>" })
    {
        SCOPED_TRACE (entry);
        {
            SettingsFile settings;
            // The raw string is written under pluginList without going through a store. The cases
            // are an empty value, text that is not XML, the wrong root tag, and a repeated
            // attribute.
            settings.setValue ("pluginList", entry);
            ASSERT_TRUE (settings.saveIfNeeded());
        }

        SettingsFile settings;
        juce::KnownPluginList list;
        PluginListStore store (list, settings);
        // Every bad entry gives an empty list and blacklist, never part of one.
        EXPECT_EQ (list.getNumTypes(), 0);
        EXPECT_EQ (list.getBlacklistedFiles().size(), 0);

        list.addType (testType ("Alpha"));
        // A bad entry must not stop the next save from replacing it.
        ASSERT_TRUE (store.save());
        EXPECT_EQ (typeNames (list), juce::StringArray ("Alpha"));
    }
}

// What one instance adds, removes or blacklists, the others take in; they keep their own changes.
TEST_F (PluginListStoreTest, ChangesReachTheOtherInstances)
{
    {
        SettingsFile settings;
        juce::KnownPluginList list;
        PluginListStore store (list, settings);
        list.addType (testType ("Alpha"));
        list.addType (testType ("Beta"));
        list.addToBlacklist ("/plugins/Broken.vst3");
        ASSERT_TRUE (store.save());
    }

    SettingsFile firstSettings, secondSettings;
    juce::KnownPluginList first, second;
    // Both stores start from Alpha, Beta and the Broken blacklist entry saved above.
    PluginListStore firstStore (first, firstSettings), secondStore (second, secondSettings);

    first.removeType (testType ("Alpha"));
    first.removeFromBlacklist ("/plugins/Broken.vst3");
    first.addToBlacklist ("/plugins/Crashing.vst3");
    auto betaUpdated = testType ("Beta");
    betaUpdated.version = "2.0";
    first.addType (betaUpdated);
    ASSERT_TRUE (firstStore.save());

    second.addType (testType ("Gamma"));
    // The second instance saves after the first, so it takes in the removal of Alpha, the
    // blacklist swap and Beta 2.0, while keeping its own Gamma.
    ASSERT_TRUE (secondStore.save());

    EXPECT_EQ (typeNames (second), juce::StringArray ("Beta", "Gamma"));
    EXPECT_EQ (second.getBlacklistedFiles(), juce::StringArray ("/plugins/Crashing.vst3"));
    ASSERT_NE (second.getTypeForFile ("/plugins/Beta.vst3"), nullptr);
    EXPECT_EQ (second.getTypeForFile ("/plugins/Beta.vst3")->version, "2.0");

    // Both changed Beta: the later save keeps its own.
    auto betaAgain = testType ("Beta");
    betaAgain.version = "3.0";
    second.addType (betaAgain);
    ASSERT_TRUE (secondStore.save());
    // The first instance has not changed Beta since its last save, so it takes the second's 3.0.
    ASSERT_TRUE (firstStore.save());
    EXPECT_EQ (typeNames (first), juce::StringArray ("Beta", "Gamma"));
    EXPECT_EQ (first.getTypeForFile ("/plugins/Beta.vst3")->version, "3.0");

    SettingsFile fresh;
    juce::KnownPluginList freshList;
    PluginListStore freshStore (freshList, fresh);
    EXPECT_EQ (typeNames (freshList), juce::StringArray ("Beta", "Gamma"));
    EXPECT_EQ (freshList.getBlacklistedFiles(), juce::StringArray ("/plugins/Crashing.vst3"));
}

TEST_F (PluginListStoreTest, ChangesOfAFailedSaveAreWrittenWithTheNextOne)
{
    SettingsFile settings;
    juce::KnownPluginList list;
    PluginListStore store (list, settings);

    // A folder where the file belongs: nothing can be written there.
    const auto file = SettingsFile::getDefaultFile();
    ASSERT_TRUE (file.createDirectory());
    list.addType (testType ("Alpha"));
    // A failed write makes save() return false, and Alpha stays pending in the store.
    EXPECT_FALSE (store.save());
    ASSERT_TRUE (file.deleteRecursively());

    {
        SettingsFile otherSettings;
        juce::KnownPluginList other;
        PluginListStore otherStore (other, otherSettings);
        other.addType (testType ("Beta"));
        ASSERT_TRUE (otherStore.save());
    }

    // The retry writes Alpha and also takes in the Beta saved by the other instance, giving Alpha
    // then Beta.
    ASSERT_TRUE (store.save());
    EXPECT_EQ (typeNames (list), juce::StringArray ("Alpha", "Beta"));

    SettingsFile fresh;
    juce::KnownPluginList freshList;
    PluginListStore freshStore (freshList, fresh);
    EXPECT_EQ (typeNames (freshList), juce::StringArray ("Alpha", "Beta"));
}
