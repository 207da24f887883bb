/*
 * Tests saving and restoring a rack's state as a "RACK" ValueTree, in which each of sixteen SLOT
 * children carries its index and an INSTRUMENT or INSERT entry for each filled role, holding the
 * plug-in's description as XML and its state. Restoring only posts loads, so the tests pump
 * messages until plug-ins appear. Entries whose plug-ins are missing, fail or are still loading
 * are written back unchanged until the slot is cleared or refilled. The in-process format's record
 * counts creations and state calls, and can hold creations back so that a load stays pending.
 */
#include "ExpectedJuceAssertions.h"
#include "MessagePump.h"
#include "RackFixture.h"

using namespace vellicor;

namespace
{
using Role = InstrumentRack::PluginRole;
using racktest::InProcessFormat;

// Each call fills a fresh tree, so every result is an independent snapshot to compare.
juce::ValueTree saveRack (InstrumentRack& rack)
{
    juce::ValueTree tree ("RACK");
    rack.saveState (tree);
    return tree;
}

juce::ValueTree entryFor (const juce::ValueTree& rackTree, int slot, Role role)
{
    // Finds a slot by child position, which matches its index because saving writes all sixteen
    // slots in order; a missing entry gives an invalid tree.
    return rackTree.getChild (slot).getChildWithName (role == Role::instrument ? "INSTRUMENT" : "INSERT");
}

// A VST3 description that callers point at a missing path or an empty bundle, so loading it gives
// no plug-in.
juce::PluginDescription vst3At (const juce::String& file)
{
    juce::PluginDescription d;
    d.name = "VhGone";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = file;
    d.isInstrument = true;
    return d;
}

juce::String describe (const juce::PluginDescription& d)
{
    // The XML text form, as entries store it under "description".
    return d.createXml()->toString();
}

/** A "RACK" tree of SLOT entries (slot, entry) in the given order. */
juce::ValueTree rackOf (std::initializer_list<std::pair<int, juce::ValueTree>> entries)
{
    juce::ValueTree rackTree ("RACK");

    for (const auto& [slot, entry] : entries)
    {
        juce::ValueTree slotTree ("SLOT");
        slotTree.setProperty ("index", slot, nullptr);
        // A copy, because a tree can have only one parent and the same entry goes into several
        // restores.
        slotTree.appendChild (entry.createCopy(), nullptr);
        rackTree.appendChild (slotTree, nullptr);
    }

    return rackTree;
}

std::unique_ptr<juce::AudioPluginInstance> withState (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                      const juce::String& state)
{
    // Gives the instance its state before the rack receives it.
    instance->setStateInformation (state.toRawUTF8(), (int)state.getNumBytesAsUTF8());
    return instance;
}

juce::String stateOf (juce::AudioPluginInstance* instance)
{
    // Shows an empty slot as text, so a comparison never dereferences null.
    if (instance == nullptr)
        return "(none)";

    juce::MemoryBlock block;
    instance->getStateInformation (block);
    return block.toString();
}
} // namespace

class RackState : public RackFixture
{
protected:
    /** An in-process instance, created through the format as loading creates it. */
    std::unique_ptr<juce::AudioPluginInstance> create (InstrumentRack& target, const juce::String& name)
    {
        juce::String error;
        // Goes through the rack's format manager, so the record counts this creation as it counts
        // a load.
        return target.formatManager().createPluginInstance (InProcessFormat::describe (name), 44100.0, 512, error);
    }

    // Each test's rack gets its own in-process format and record.
    std::shared_ptr<InProcessFormat::Record> record = racktest::addInProcessFormat (rack);
};

TEST_F (RackState, EntriesHoldTheDescriptionAndTheStateOfEachInstance)
{
    auto* recorder = install (rack, 2, Role::instrument, racktest::load (racktest::recorderBundle()));
    install (2, Role::insert, "VhTestFx");
    rack.setPlugin (7, Role::instrument, withState (create (rack, "Synth"), "abc"));
    rack.setPlugin (9, Role::insert, create (rack, "Fx"));

    const auto tree = saveRack (rack);
    // All sixteen slots are written, filled or not.
    ASSERT_EQ (tree.getNumChildren(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto slot = tree.getChild (i);
        EXPECT_TRUE (slot.hasType ("SLOT"));
        // The index is a slot's only property; the entries are its children.
        EXPECT_EQ (slot.getNumProperties(), 1);
        EXPECT_EQ ((int)slot.getProperty ("index"), i);
        // Slot 2 holds both roles, slots 7 and 9 one each, and every other slot none.
        EXPECT_EQ (slot.getNumChildren(), i == 2 ? 2 : (i == 7 || i == 9 ? 1 : 0)) << "slot " << i;
    }

    EXPECT_TRUE (tree.getChild (2).getChild (0).hasType ("INSTRUMENT"));
    EXPECT_TRUE (tree.getChild (2).getChild (1).hasType ("INSERT"));

    const auto recorderEntry = entryFor (tree, 2, Role::instrument);
    // Description comes first, then state.
    ASSERT_EQ (recorderEntry.getNumProperties(), 2);
    EXPECT_EQ (recorderEntry.getPropertyName (0).toString(), "description");
    EXPECT_EQ (recorderEntry.getPropertyName (1).toString(), "state");

    const auto description = recorderEntry.getProperty ("description").toString();
    EXPECT_TRUE (description.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PLUGIN ")) << description;
    const auto xml = juce::parseXML (description);
    ASSERT_NE (xml, nullptr);
    juce::PluginDescription read;
    ASSERT_TRUE (read.loadFromXml (*xml));
    EXPECT_EQ (read.name, "VhRecorder");
    EXPECT_EQ (read.pluginFormatName, "VST3");
    EXPECT_EQ (juce::File (read.fileOrIdentifier), racktest::recorderBundle());

    juce::MemoryBlock saved, expected;
    // The state is stored as base-64 text of the plug-in's state block, so decoding it gives back
    // exactly what the recorder reports.
    ASSERT_TRUE (saved.fromBase64Encoding (recorderEntry.getProperty ("state").toString()));
    recorder->getStateInformation (expected);
    EXPECT_EQ (saved, expected);

    // The expected strings are the saved forms of the "abc" state set on slot 7 and of the Fx's
    // empty state.
    EXPECT_EQ (entryFor (tree, 7, Role::instrument).getProperty ("state").toString(), "3.gI1X") << "abc";
    EXPECT_EQ (entryFor (tree, 9, Role::insert).getProperty ("state").toString(), "0.") << "an empty block";

    EXPECT_TRUE (saveRack (rack).isEquivalentTo (tree)) << "saving an unchanged rack again gives the same tree";
}

TEST_F (RackState, RestoringLoadsEachEntryAndGivesItItsOwnState)
{
    install (rack, 0, Role::instrument, racktest::load (racktest::recorderBundle()));
    install (0, Role::insert, "VhTestFx", racktest::Settings().withGain (0.25f).withSwap (true));
    install (3, Role::instrument, "VhTestSynth", racktest::Settings().withDcLeft (0.5f).withDcRight (0.25f));
    rack.setPlugin (11, Role::instrument, withState (create (rack, "Synth"), "abc"));
    rack.setPlugin (11, Role::insert, create (rack, "Fx")); // empty state: nothing to give back
    // Prepared, so that the render below advances the plug-ins and the saved state reflects it.
    rack.prepare (44100.0, 64, false);

    midi[0].addEvent (racktest::noteOn (1, 60, 100), 3);
    midi[0].addEvent (juce::MidiMessage::noteOff (1, 60), 40); // the recorder keeps no sounding note in its state
    render (64);
    const auto saved = saveRack (rack);

    InstrumentRack restored;
    // The second rack needs its own in-process format to create "Synth" and "Fx".
    auto restoredRecord = racktest::addInProcessFormat (restored);
    restored.prepare (44100.0, 64, false);
    // Slot 5 has no entry in the saved tree, so its plug-in must outlast the restore.
    restored.setPlugin (5, Role::instrument, std::make_unique<racktest::SilentInstance>());
    auto* keptInSlot5 = restored.slots()[5].instrument.get();

    restored.restoreState (saved);
    EXPECT_EQ (restored.slots()[0].instrument, nullptr) << "restoring only posts the loads";

    const auto loaded = [&]
    {
        for (const auto& [slot, role] : { std::pair { 0, Role::instrument },
                                          { 0, Role::insert },
                                          { 3, Role::instrument },
                                          { 11, Role::instrument },
                                          { 11, Role::insert } })
            if ((role == Role::instrument ? restored.slots()[(size_t)slot].instrument
                                          : restored.slots()[(size_t)slot].insert) == nullptr)
                return false;

        return true;
    };

    // Waits until all five roles hold plug-ins; the further 20 ms of dispatch lets any message
    // still queued after the installs run before the checks.
    ASSERT_TRUE (messagepump::runUntil (loaded));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (restored.slots()[5].instrument.get(), keptInSlot5) << "a slot without an entry keeps its plug-in";
    EXPECT_EQ (stateOf (restored.slots()[11].instrument.get()), "abc");
    // Of the in-process plug-ins, only slot 11's instrument had a state to give, so exactly one
    // setStateInformation call is counted.
    EXPECT_EQ (restoredRecord->statesSet.load(), 1) << "an empty state is not given";

    auto again = saveRack (restored);
    // Slot 5's plug-in was never in the saved tree, so its entry is dropped before comparing.
    again.getChild (5).removeAllChildren (nullptr);
    EXPECT_TRUE (again.isEquivalentTo (saved)) << again.toXmlString() << "\n" << saved.toXmlString();

    // The restored plug-ins render as the saved ones do, from their prepared state on.
    midi[3].addEvent (racktest::noteOn (1, 72, 90), 0);
    // A copy, so that both racks get the same events.
    racktest::SlotMidi restoredMidi = midi;
    const auto expected = render (64);
    // Sample-exact equality shows that the restored states, the recorder's included, reproduce the
    // saved rack's output.
    const auto out = racktest::renderBlock (restored, restoredMidi, 64);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST_F (RackState, ARestoredEntryStandsInUntilItsPluginIsInstalled)
{
    // A plug-in that is missing, one whose file does not load, one that fails, and one still loading.
    const auto brokenBundle = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Broken.vst3");
    // A bundle holding only a Contents folder, so the VST3 format finds no plug-in in it.
    ASSERT_TRUE (brokenBundle.getChildFile ("Contents").createDirectory());
    // Loading that bundle raises a JUCE assertion; the test declares it as expected instead of
    // failing on it.
    const ExpectedJuceAssertions noPluginInTheBundle { "juce_VST3PluginFormat.cpp:998" };

    auto missing = vst3At ("/nonexistent/VhGone.vst3");
    auto broken = missing;
    broken.fileOrIdentifier = brokenBundle.getFullPathName();

    auto missingEntry = racktest::rackEntry (Role::instrument, describe (missing), "5.ABCDEFG");
    // An unknown property, which must survive because the entry is written back as it came.
    missingEntry.setProperty ("comment", "written by a later version", nullptr);
    const auto brokenEntry = racktest::rackEntry (Role::instrument, describe (broken), "3.gI1X");
    const auto failingEntry =
        racktest::rackEntry (Role::insert, describe (InProcessFormat::describe ("Fail")), "3.gI1X");
    const auto loadingEntry =
        racktest::rackEntry (Role::instrument, describe (InProcessFormat::describe ("Synth")), "3.gI1X");

    // Slot 1 already holds a plug-in, to show that a failed restore leaves it in place.
    rack.setPlugin (1, Role::instrument, std::make_unique<racktest::SilentInstance>());
    // Holds the in-process creations ("Fail" and "Synth") back until completeDeferred, so slot 4
    // stays loading.
    record->deferCreation = true;
    rack.restoreState (rackOf ({ { 1, missingEntry }, { 2, brokenEntry }, { 3, failingEntry }, { 4, loadingEntry } }));

    // Compares each given slot's saved entry with the given tree, so it passes only when the rack
    // writes the restored entry back unchanged.
    const auto keptAsRestored = [this] (std::initializer_list<std::tuple<int, Role, juce::ValueTree>> expected)
    {
        const auto tree = saveRack (rack);

        for (const auto& [slot, role, entry] : expected)
            EXPECT_TRUE (entryFor (tree, slot, role).isEquivalentTo (entry))
                << "slot " << slot << ": " << entryFor (tree, slot, role).toXmlString();
    };

    // Before any load finishes, the missing and the still-loading entries are already written as
    // restored.
    keptAsRestored ({ { 1, Role::instrument, missingEntry }, { 4, Role::instrument, loadingEntry } });

    // Two held creations means both in-process loads have been posted; the further dispatch lets
    // the remaining loads settle before the checks.
    ASSERT_TRUE (messagepump::runUntil ([this] { return record->deferred.size() == 2; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rack.slots()[1].instrument->getName(), "Silent") << "the slot keeps what it held";
    // The empty bundle gave no plug-in, yet its entry stays.
    EXPECT_EQ (rack.slots()[2].instrument, nullptr);
    keptAsRestored ({ { 1, Role::instrument, missingEntry },
                      { 2, Role::instrument, brokenEntry },
                      { 4, Role::instrument, loadingEntry } });

    record->completeDeferred(); // "Fail" gives nothing, "Synth" is installed and gets its state
    // A creation that gives no instance keeps its entry too.
    keptAsRestored ({ { 3, Role::insert, failingEntry } });
    EXPECT_EQ (stateOf (rack.slots()[4].instrument.get()), "abc");
    const auto installed = saveRack (rack);
    // Once installed, slot 4 is saved from the plug-in itself, with the same "abc" state and a
    // description naming Synth.
    EXPECT_EQ (entryFor (installed, 4, Role::instrument).getProperty ("state").toString(), "3.gI1X");
    EXPECT_TRUE (entryFor (installed, 4, Role::instrument).getProperty ("description").toString().contains ("Synth"));

    // Clearing the slot, or installing another plug-in, ends the stand-in.
    rack.unloadPlugin (1, Role::instrument);
    EXPECT_FALSE (entryFor (saveRack (rack), 1, Role::instrument).isValid());

    record->deferCreation = false;
    bool done = false;
    rack.loadPluginAsync (2, Role::instrument, InProcessFormat::describe ("Synth"), [&done] (auto&) { done = true; });
    ASSERT_TRUE (messagepump::runUntil ([&done] { return done; }));
    // The new Synth replaces the broken entry with its own empty state.
    EXPECT_EQ (entryFor (saveRack (rack), 2, Role::instrument).getProperty ("state").toString(), "0.");

    // A later restore without an entry for slot 3 leaves it; one with an entry replaces it.
    rack.restoreState (rackOf ({ { 8, missingEntry } }));
    keptAsRestored ({ { 3, Role::insert, failingEntry }, { 8, Role::instrument, missingEntry } });
    auto otherMissing = racktest::rackEntry (Role::insert, describe (missing), "0.");
    rack.restoreState (rackOf ({ { 3, otherMissing } }));
    keptAsRestored ({ { 3, Role::insert, otherMissing } });

    // Two entries for one slot: the later one is what the project holds, also when only the earlier loads.
    record->deferCreation = true;
    rack.restoreState (rackOf ({ { 6, loadingEntry }, { 6, missingEntry } }));
    // Only one creation is held, because only the Synth entry goes through the in-process format.
    ASSERT_TRUE (messagepump::runUntil ([this] { return record->deferred.size() == 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    record->completeDeferred();
    // The earlier entry's plug-in is installed with its state, while saving writes the later
    // entry.
    EXPECT_EQ (stateOf (rack.slots()[6].instrument.get()), "abc");
    keptAsRestored ({ { 6, Role::instrument, missingEntry } });
}

TEST_F (RackState, AStateNeverMakesTheRackHostItself)
{
    // An entry in every way loadable, but for naming the plug-in itself.
    auto self = InProcessFormat::describe ("Synth");
    // Only the name differs from a loadable Synth, so any refusal can come only from the name.
    self.name = "VellicorHost";
    const auto selfEntry = racktest::rackEntry (Role::instrument, describe (self), "3.gI1X");
    const auto loadable =
        racktest::rackEntry (Role::instrument, describe (InProcessFormat::describe ("Synth")), "3.gI1X");

    rack.restoreState (rackOf ({ { 2, selfEntry }, { 3, loadable } }));
    ASSERT_TRUE (messagepump::runUntil ([this] { return rack.slots()[3].instrument != nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Only slot 3's Synth was created; the self-naming entry never reached the format.
    EXPECT_EQ (record->created.load(), 1);
    EXPECT_EQ (rack.slots()[2].instrument, nullptr);
    EXPECT_TRUE (entryFor (saveRack (rack), 2, Role::instrument).isEquivalentTo (selfEntry))
        << "the entry is written back as it came";
}
