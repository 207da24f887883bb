#include "TortureHost.h"

using namespace torture;

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 1, 17, 64, 512, 4096 };

/** Plays and stops the transport, switches offline rendering and the bypass now and then. */
void changeHostState (Instance& instance, juce::Random& random)
{
    instance.playHead.playing = random.nextInt (4) != 0;
    instance.plugin->setNonRealtime (random.nextInt (4) == 0);

    if (auto* bypass = instance.plugin->getBypassParameter())
        bypass->setValueNotifyingHost (random.nextInt (8) == 0 ? 1.0f : 0.0f);
}
} // namespace

VH_TORTURE_SUITE_FOR_EACH_RACK (TortureProcessing);

// Every common rate and block size, dense MIDI of every kind and random parameters: the output stays
// finite and free of denormals, and no MIDI comes back.
TEST_P (TortureProcessing, EveryRateAndBlockSize)
{
    for (const auto rate : sampleRates)
        for (const auto block : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block));
            Instance instance (rate, block, GetParam());
            ASSERT_NE (instance.plugin, nullptr);
            const auto total = juce::jmax (4096, block * 6);

            for (int start = 0; start < total; start += block)
            {
                if (start % 2048 < block)
                {
                    randomiseParameters (*instance.plugin, random);
                    changeHostState (instance, random);
                }

                auto midi = randomMidi (random, block, 1 + random.nextInt (block < 64 ? 2 : 24));
                ASSERT_TRUE (cleanOutput (instance.process (block, midi))) << "at sample " << start;
                ASSERT_TRUE (midi.isEmpty()) << "at sample " << start;
            }
        }
}

// Sizes change from block to block inside one run, as hosts do around loop points and automation,
// never above the announced maximum.
TEST_P (TortureProcessing, VariableBlockSizesInOneRun)
{
    for (const auto rate : { 44100.0, 192000.0 })
    {
        Instance instance (rate, 4096, GetParam());
        ASSERT_NE (instance.plugin, nullptr);
        BlockSizes sizes (random, instance.maxBlockSize);

        for (int b = 0; b < 400; ++b)
        {
            if (b % 50 == 0)
            {
                randomiseParameters (*instance.plugin, random);
                changeHostState (instance, random);
            }

            const auto n = sizes.next();
            auto midi = randomMidi (random, n, 1 + random.nextInt (16));
            ASSERT_TRUE (cleanOutput (instance.process (n, midi))) << "block " << b << " of " << n;
        }
    }
}

// No MIDI in, nothing sounding: the output is exact silence, whatever the parameters, the transport
// and the block sizes.
TEST_P (TortureProcessing, SilenceInSilenceOut)
{
    for (const auto rate : sampleRates)
    {
        Instance instance (rate, 512, GetParam());
        ASSERT_NE (instance.plugin, nullptr);
        BlockSizes sizes (random, instance.maxBlockSize);

        for (int b = 0; b < 200; ++b)
        {
            if (b % 40 == 0)
            {
                randomiseParameters (*instance.plugin, random);
                changeHostState (instance, random);
            }

            ASSERT_TRUE (isSilent (instance.process (sizes.next()))) << rate << " Hz, block " << b;
        }
    }
}
