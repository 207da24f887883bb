#include "RackFixture.h"

#include <cstdio>
#include <thread>

namespace
{
using Role = InstrumentRack::PluginRole;

void addNotes (racktest::SlotMidi& midi, int block, int numSamples)
{
    for (int s = 0; s < InstrumentRack::numSlots; ++s)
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
        target.multicore = r < 2;

        for (int s = 0; s < 8; ++s)
        {
            install (target, s * 2 + pair, Role::instrument, "VhTestSynth",
                     { 0.5f, false, 0.02f * (float)(s + pair), 0.01f * (float)s, 10 });

            if (s % 2 == 1)
                install (target, s * 2 + pair, Role::insert, "VhTestFx", { 0.75f, pair == 1 });
        }

        target.prepare (44100.0, 256, false);
    }

    EXPECT_EQ (racks[0]->renderPool, racks[1]->renderPool);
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
    // message thread, while loads complete on the message thread.
    auto* hostRack = new InstrumentRack();
    const juce::WeakReference<InstrumentRack> weak (hostRack);
    const char* variants[] = { "VhTestSynth", "VhTestFx", "VhTestSynthMono", "VhTestFxMono" };

    for (int slot = 0; slot < 4; ++slot)
    {
        install (*hostRack, slot, Role::instrument, "VhTestSynth");
        install (*hostRack, slot, Role::insert, "VhTestFx");
    }

    constexpr int installsBeforeDestruction = 200;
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
    int step = 0;

    while (! destroyed)
    {
        const auto slot = step % 4;
        const auto role = step % 2 == 0 ? Role::instrument : Role::insert;
        const auto* variant = variants[step % 4];
        ++step;

        // Load completions running on the message thread, as often as it can...
        for (int i = 0; i < 20; ++i)
        {
            if (auto* target = weak.get())
            {
                target->setPlugin ((slot + i) % InstrumentRack::numSlots, role,
                                   std::make_unique<racktest::SilentInstance>());
                ++installedDirectly;
                installs.fetch_add (1);
            }
        }

        // ...and one posted, as restoring posts its loads.
        auto pending = std::make_shared<std::unique_ptr<juce::AudioPluginInstance>> (racktest::load (variant));
        juce::MessageManager::callAsync (
            [weak, pending, slot, role, &installs]
            {
                if (auto* target = weak.get())
                {
                    target->setPlugin (slot, role, std::move (*pending));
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
