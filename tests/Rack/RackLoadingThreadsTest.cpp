#include "MessagePump.h"
#include "RackTestPlugins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace vellicor;

// Loading and restoring against the host's own threads, with plug-in instances built into the test
// program (they also run in the ThreadSanitizer build).

namespace
{
using Role = InstrumentRack::PluginRole;
using racktest::InProcessFormat;

juce::ValueTree fullRack()
{
    juce::ValueTree rackTree ("RACK");

    for (int s = 0; s < numSlots; ++s)
    {
        juce::ValueTree slotTree ("SLOT");
        slotTree.setProperty ("index", s, nullptr);

        for (const auto& [tag, name] : { std::pair { "INSTRUMENT", "Synth" }, { "INSERT", "Fx" } })
        {
            juce::ValueTree entry (tag);
            entry.setProperty ("description", InProcessFormat::describe (name).createXml()->toString(), nullptr);
            entry.setProperty ("state", "3.gI1X", nullptr);
            slotTree.appendChild (entry, nullptr);
        }

        rackTree.appendChild (slotTree, nullptr);
    }

    return rackTree;
}

/** Ends the process when a deadlock stops the message thread too, the only other thread that could. */
class Watchdog
{
public:
    Watchdog()
        : thread (
              [this]
              {
                  if (! finished.wait (120000))
                  {
                      std::fputs ("the host thread and the message thread deadlocked\n", stderr);
                      std::abort();
                  }
              })
    {
    }

    ~Watchdog()
    {
        finished.signal();
        thread.join();
    }

private:
    juce::WaitableEvent finished;
    std::thread thread;
};
} // namespace

TEST (RackLoadingThreads, HostThreadPreparesSavesRestoresAndDestroysWhileLoadsComplete)
{
    // As a host does on Linux: prepare, release, state saving and restoring and destruction on a thread
    // that is not the message thread, while loads complete on the message thread. The last restore's
    // 32 loads are still pending when the rack goes.
    auto* hostRack = new InstrumentRack();
    auto record = racktest::addInProcessFormat (*hostRack);
    const juce::WeakReference<InstrumentRack> weak (hostRack);
    const auto restoreTree = fullRack();

    constexpr int rounds = 60;
    std::atomic<bool> destroyed { false };
    std::atomic<int> badSaves { 0 };
    std::atomic<int> completionsAfterDestruction { 0 };
    const Watchdog watchdog;

    std::thread host (
        [&]
        {
            racktest::SlotMidi slotMidi;

            for (int round = 0; round < rounds; ++round)
            {
                hostRack->prepare (44100.0, 64 + 32 * (round % 3), round % 2 == 1);

                for (int block = 0; block < 2; ++block)
                {
                    slotMidi[(size_t)(round % 16)].addEvent (racktest::noteOn (1, 60, 100), 3);
                    racktest::renderBlock (*hostRack, slotMidi, 64);

                    for (auto& m : slotMidi)
                        m.clear();
                }

                hostRack->restoreState (restoreTree);

                juce::ValueTree saved ("RACK");
                hostRack->saveState (saved);

                // Every entry is either still the restored one or a plug-in's own: Synth and Fx hold "abc"
                // once restored, and nothing when the message thread loaded them.
                if (saved.getNumChildren() != numSlots)
                    badSaves.fetch_add (1);

                for (const auto& slotTree : saved)
                    for (const auto& entry : slotTree)
                        if (entry["state"] != juce::var ("3.gI1X") && entry["state"] != juce::var ("0."))
                            badSaves.fetch_add (1);

                hostRack->release();
            }

            hostRack->restoreState (restoreTree);
            delete hostRack;
            destroyed = true;
        });

    for (int step = 0; ! destroyed; ++step)
    {
        if (auto* target = weak.get())
        {
            const auto role = step % 2 == 0 ? Role::instrument : Role::insert;
            target->loadPluginAsync (step % numSlots, role,
                                     InProcessFormat::describe (role == Role::instrument ? "Synth" : "Fx"),
                                     [&] (const juce::String&)
                                     {
                                         if (destroyed)
                                             completionsAfterDestruction.fetch_add (1);
                                     });

            if (step % 7 == 0)
                target->unloadPlugin ((step * 5) % numSlots, role);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    ASSERT_TRUE (messagepump::drain());

    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_EQ (badSaves.load(), 0);
    EXPECT_EQ (completionsAfterDestruction.load(), 0);
    EXPECT_GT (record->statesSet.load(), 0) << "restored plug-ins were given their states";
    EXPECT_EQ (record->alive.load(), 0) << "every instance was deleted";
}
