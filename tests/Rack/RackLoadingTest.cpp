/*
 * Checks InstrumentRack::loadPluginAsync with an in-process plug-in format whose shared record
 * counts the instances created and still alive. A load must call its callback once, never from
 * inside the call. The callback carries an error or warning text, or an empty string on success.
 * On success the new instance is installed and prepared as the rack is; on failure the slot keeps
 * what it had. An insert without buses is created once more after insertRetryDelayMs, and no
 * pending step may run after the rack is destroyed.
 */
#include "MessagePump.h"
#include "RackFixture.h"

using namespace vellicor;

namespace
{
using Role = InstrumentRack::PluginRole;
using racktest::InProcessFormat;

/** What onDone was given, and when. */
struct Outcome
{
    int calls = 0;
    juce::String text;
    // Millisecond counter at the call, compared with the load's start time to check the retry
    // delay.
    juce::uint32 at = 0;

    InstrumentRack::LoadCallback callback()
    {
        // Captures this, so the Outcome must outlive every load it was given to.
        return [this] (const juce::String& t)
        {
            ++calls;
            text = t;
            at = juce::Time::getMillisecondCounter();
        };
    }
};

juce::PluginDescription scanned (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    // Gives an empty description when the file yields no type; the test then checks that the name
    // is not empty.
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

/** Lets every message already posted, and the messages they post in turn, run. */
void settle()
{
    // Runs the loop for a fixed 20 ms rather than until a condition, so follow-up messages and a
    // possible second callback get their chance.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

class RackLoading : public RackFixture
{
protected:
    // Adds the in-process format to the fixture's rack and keeps its counters.
    std::shared_ptr<InProcessFormat::Record> record = racktest::addInProcessFormat (rack);
};

TEST_F (RackLoading, CompletionInstallsAndReportsOnce)
{
    struct Case
    {
        const char* name;
        Role role;
        bool installs;
        const char* text;
    };

    const Case cases[] = {
        { "Synth", Role::instrument, true, "" },
        { "Fx", Role::insert, true, "" },
        { "NoBuses", Role::instrument, true, "" }, // an instrument is never tried again
        { "SynthWithWarning", Role::instrument, true, "Warning" },
        { "Fail", Role::instrument, false, "Could not create the plugin instance" },
        { "FailWithText", Role::insert, false, "Broken plug-in" },
    };

    // Prepared before any load, so an installed instance must come out at 48000 Hz and 128
    // samples.
    rack.prepare (48000.0, 128, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A silent instance fills the slot first, so before is never null and a failed load can be
        // seen to keep it.
        rack.setPlugin (6, c.role, std::make_unique<racktest::SilentInstance>());
        auto* before = c.role == Role::instrument ? rack.slots()[6].instrument.get() : rack.slots()[6].insert.get();
        const auto createdBefore = record->created.load();

        Outcome outcome;
        rack.loadPluginAsync (6, c.role, InProcessFormat::describe (c.name), outcome.callback());
        EXPECT_EQ (outcome.calls, 0) << "never inside the call";

        ASSERT_TRUE (messagepump::runUntil ([&] { return outcome.calls > 0; }));
        settle();
        EXPECT_EQ (outcome.calls, 1);
        EXPECT_EQ (outcome.text, c.text);
        // Exactly one creation per load, failures included, and NoBuses as an instrument is not
        // tried a second time.
        EXPECT_EQ (record->created.load(), createdBefore + 1);

        auto* after = c.role == Role::instrument ? rack.slots()[6].instrument.get() : rack.slots()[6].insert.get();
        ASSERT_NE (after, nullptr);

        if (c.installs)
        {
            EXPECT_NE (after, before);
            EXPECT_EQ (after->getName(), c.name);
            EXPECT_EQ (after->getSampleRate(), 48000.0) << "prepared, as the rack is";
            EXPECT_EQ (after->getBlockSize(), 128);
        }
        else
        {
            EXPECT_EQ (after, before) << "the slot keeps what it had";
        }
    }

    rack.unloadPlugin (6, Role::instrument);
    rack.unloadPlugin (6, Role::insert);
    // record counts only the in-process format's instances, so every replaced or refused instance
    // must be gone by now.
    EXPECT_EQ (record->alive.load(), 0);
}

TEST_F (RackLoading, AnInsertWithoutBusesIsTriedOnceMoreAfterTheDelay)
{
    // Three loads at once: an in-process insert that has buses on its second creation, one that never has,
    // and the VST3 test effect without buses through the rack's VST3 format.
    const auto noBusesBundle = racktest::testPluginBundle ("VhTestFxNoBuses");
    const auto vst3NoBuses = scanned (noBusesBundle);
    ASSERT_TRUE (vst3NoBuses.name.isNotEmpty());

    rack.prepare (44100.0, 64, false);
    Outcome atSecond, never, vst3;
    const auto start = juce::Time::getMillisecondCounter();
    rack.loadPluginAsync (0, Role::insert, InProcessFormat::describe ("NoBusesAtFirst"), atSecond.callback());
    rack.loadPluginAsync (1, Role::insert, InProcessFormat::describe ("NoBuses"), never.callback());
    rack.loadPluginAsync (2, Role::insert, vst3NoBuses, vst3.callback());

    // Two creations, the first attempt of each in-process load. The VST3 load is not counted by
    // record.
    ASSERT_TRUE (messagepump::runUntil ([&] { return record->created.load() == 2; }));
    settle();
    EXPECT_EQ (rack.slots()[0].insert, nullptr) << "the first attempt's instance is deleted";
    EXPECT_EQ (record->alive.load(), 0);

    ASSERT_TRUE (messagepump::runUntil ([&] { return atSecond.calls + never.calls + vst3.calls == 3; }));
    settle();

    for (const auto* outcome : { &atSecond, &never, &vst3 })
    {
        EXPECT_EQ (outcome->calls, 1);
        EXPECT_EQ (outcome->text, "");
        // Every callback, the VST3 one included, comes no sooner than the retry delay, so each
        // load waited for its second attempt.
        EXPECT_GE (outcome->at - start, (juce::uint32)InstrumentRack::insertRetryDelayMs);
    }

    EXPECT_EQ (record->created.load(), 4) << "two attempts each, no third";
    ASSERT_NE (rack.slots()[0].insert, nullptr);
    EXPECT_EQ (rack.slots()[0].insert->getBusCount (true), 1) << "the second attempt's instance, with buses";
    ASSERT_NE (rack.slots()[1].insert, nullptr) << "installed after the second attempt, buses or not";
    EXPECT_EQ (rack.slots()[1].insert->getBusCount (false), 0);
    ASSERT_NE (rack.slots()[2].insert, nullptr);
    EXPECT_EQ (rack.slots()[2].insert->getBusCount (true) + rack.slots()[2].insert->getBusCount (false), 0);
}

TEST_F (RackLoading, NoStepRunsOnceTheRackIsGone)
{
    // Every kind of pending step: an insert waiting for its second attempt, creations the framework has
    // begun but not finished, creations not yet begun, and a posted restore.
    auto doomed = std::make_unique<InstrumentRack>();
    auto doomedRecord = racktest::addInProcessFormat (*doomed);
    Outcome outcome;

    doomed->loadPluginAsync (3, Role::insert, InProcessFormat::describe ("NoBuses"), outcome.callback());
    // The NoBuses insert's first creation is done, which leaves its second attempt pending.
    ASSERT_TRUE (messagepump::runUntil ([&] { return doomedRecord->created.load() == 1; }));

    // From here the format holds each creation until completeDeferred, like creations the
    // framework has begun but not finished.
    doomedRecord->deferCreation = true;

    for (int i = 0; i < 16; ++i)
        doomed->loadPluginAsync (i, i % 2 == 0 ? Role::instrument : Role::insert,
                                 InProcessFormat::describe (i % 2 == 0 ? "Synth" : "Fx"), outcome.callback());

    ASSERT_TRUE (messagepump::runUntil ([&] { return doomedRecord->deferred.size() == 16; }));

    // Not yet begun when the rack is reset, so it must never be created: the count stays at 1 + 16
    // = 17.
    doomed->loadPluginAsync (5, Role::instrument, InProcessFormat::describe ("Synth"), outcome.callback());

    juce::ValueTree rackTree ("RACK");
    juce::ValueTree slotTree ("SLOT");
    slotTree.setProperty ("index", 4, nullptr);
    juce::ValueTree entry ("INSTRUMENT");
    entry.setProperty ("description", InProcessFormat::describe ("Synth").createXml()->toString(), nullptr);
    entry.setProperty ("state", "3.gI1X", nullptr);
    slotTree.appendChild (entry, nullptr);
    rackTree.appendChild (slotTree, nullptr);
    doomed->restoreState (rackTree);

    doomed.reset();

    // The 16 held creations finish after the rack is gone. 1 + 16 = 17 are created and none is
    // left alive.
    EXPECT_EQ (doomedRecord->completeDeferred(), 16);
    EXPECT_EQ (doomedRecord->created.load(), 17);
    EXPECT_EQ (doomedRecord->alive.load(), 0) << "instances created after the rack went are deleted at once";

    // The insert's second attempt would have come by now.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (InstrumentRack::insertRetryDelayMs + 200);
    EXPECT_EQ (doomedRecord->created.load(), 17);
    EXPECT_EQ (doomedRecord->deferred.size(), 0u);
    // No callback runs for any load, whether it finished, was held or never started.
    EXPECT_EQ (outcome.calls, 0);
}
