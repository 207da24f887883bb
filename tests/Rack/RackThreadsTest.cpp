#include "RackFixture.h"
#include "RackTestAccess.h"

#include <cstdio>
#include <thread>

using namespace vellicor;

// These suites use plug-in instances built into the test program, so that ThreadSanitizer sees every
// access on every thread (they also run in the ThreadSanitizer build).

namespace
{
using Role = InstrumentRack::PluginRole;

void addNotes (racktest::SlotMidi& midi, int block, int numSamples)
{
    for (int s = 0; s < numSlots; ++s)
    {
        midi[(size_t)s].addEvent (racktest::noteOn (1 + s, 36 + (block * 5 + s * 3) % 48, 60 + s),
                                  (block * 11 + s * 7) % numSamples);

        if (block % 5 == 4)
            midi[(size_t)s].addEvent (juce::MidiMessage::allNotesOff (1 + s), (s * 19) % numSamples);
    }
}
} // namespace

class RackThreads : public RackFixture
{
};

TEST_F (RackThreads, TwoRacksRenderAtOnceOnTheSharedPoolFromTwoAudioThreads)
{
    // Racks 0 and 1 render on the pool, each from its own audio thread; racks 2 and 3 are their serial twins.
    std::array<std::unique_ptr<InstrumentRack>, 4> racks;

    for (int r = 0; r < 4; ++r)
    {
        racks[(size_t)r] = std::make_unique<InstrumentRack>();
        auto& target = *racks[(size_t)r];
        const auto pair = r % 2;
        target.setMulticore (r < 2);

        for (int s = 0; s < numSlots; ++s)
        {
            target.setPlugin (s, Role::instrument,
                              std::make_unique<racktest::ToneInstance> (TestPluginSettings()
                                                                            .withDcLeft (0.02f * (float)(s + pair))
                                                                            .withDcRight (0.01f * (float)s)
                                                                            .withCost (40)));

            if (s % 3 == pair)
                target.setPlugin (s, Role::insert,
                                  std::make_unique<racktest::GainInstance> (0.5f + 0.25f * (float)pair));

            target.setSlotGain (s, 1.0f - 0.03f * (float)s);
        }

        target.prepare (44100.0, 256, false);
    }

    EXPECT_EQ (RackTestAccess::renderPool (*racks[0]), RackTestAccess::renderPool (*racks[1]));
    std::atomic<int> mismatches { 0 };

    const auto audioThread = [&] (int pair)
    {
        racktest::SlotMidi midiForPool, midiForSerial;

        for (int block = 0; block < 150; ++block)
        {
            addNotes (midiForPool, block, 256);
            midiForSerial = midiForPool;
            const auto out = racktest::renderBlock (*racks[(size_t)pair], midiForPool, 256);
            const auto expected = racktest::renderBlock (*racks[(size_t)pair + 2], midiForSerial, 256);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (out.getSample (c, i) != expected.getSample (c, i))
                        mismatches.fetch_add (1);

            for (auto& m : midiForPool)
                m.clear();
        }
    };

    std::thread first (audioThread, 0);
    std::thread second (audioThread, 1);
    first.join();
    second.join();
    EXPECT_EQ (mismatches.load(), 0);
}

TEST_F (RackThreads, HostThreadPrepareReleaseAndDestructionWhileTheMessageThreadInstalls)
{
    // As in a plug-in on Linux: the host prepares, releases and destroys on a thread that is not the
    // message thread, while loads complete on the message thread. The hosted instances take the message
    // manager lock when they prepare and go through the message thread when they are deleted, as JUCE's
    // hosted VST3 plug-ins do.
    auto* hostRack = new InstrumentRack();
    const juce::WeakReference<InstrumentRack> weak (hostRack);

    for (int slot = 0; slot < 4; ++slot)
    {
        hostRack->setPlugin (slot, Role::instrument, std::make_unique<racktest::MessageThreadInstance>());
        hostRack->setPlugin (slot, Role::insert, std::make_unique<racktest::MessageThreadInstance>());
    }

    constexpr int installsBeforeDestruction = 400;
    std::atomic<int> installs { 0 };
    std::atomic<bool> destroyed { false };

    std::thread host (
        [hostRack, &installs, &destroyed]
        {
            racktest::SlotMidi slotMidi;

            for (int round = 0; installs.load() < installsBeforeDestruction; ++round)
            {
                hostRack->prepare (44100.0, 64 + 32 * (round % 3), round % 2 == 1);

                for (int block = 0; block < 4; ++block)
                {
                    addNotes (slotMidi, block, 64);
                    racktest::renderBlock (*hostRack, slotMidi, 64);

                    for (auto& m : slotMidi)
                        m.clear();
                }

                hostRack->release();
            }

            delete hostRack;
            destroyed = true;
        });

    // A deadlock stops the message thread too: only another thread can end the process with the verdict.
    juce::WaitableEvent finished;
    std::thread watchdog (
        [&finished]
        {
            if (! finished.wait (60000))
            {
                std::fputs ("the host thread and the message thread deadlocked\n", stderr);
                std::abort();
            }
        });

    int installedDirectly = 0;

    for (int step = 0; ! destroyed; ++step)
    {
        const auto role = step % 2 == 0 ? Role::instrument : Role::insert;

        // Load completions running on the message thread...
        for (int i = 0; i < 8; ++i)
        {
            if (auto* target = weak.get())
            {
                target->setPlugin ((step + i) % numSlots, role, std::make_unique<racktest::MessageThreadInstance>());
                ++installedDirectly;
                installs.fetch_add (1);
            }
        }

        // ...and posted ones, as restoring posts its loads.
        auto pending = std::make_shared<std::unique_ptr<juce::AudioPluginInstance>> (
            std::make_unique<racktest::MessageThreadInstance>());
        juce::MessageManager::callAsync (
            [weak, pending, step, role, &installs]
            {
                if (auto* target = weak.get())
                {
                    target->setPlugin (step % numSlots, role, std::move (*pending));
                    installs.fetch_add (1);
                }
            });

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    finished.signal();
    watchdog.join();

    // Calls posted before the destruction now find the rack gone and only delete their instances.
    std::atomic<bool> drained { false };
    juce::MessageManager::callAsync ([&drained] { drained = true; });

    while (! drained)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_GT (installedDirectly, 0);
}
