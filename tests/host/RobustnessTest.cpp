/*
 * Renders the plug-in at six sample rates with random parameters, play state, realtime mode, MIDI
 * and block sizes, and asserts that every output sample is finite. The fixed seed is traced so a
 * failing run can be repeated.
 */
#include "TestHost.h"
#include "TortureHost.h"

#include <gtest/gtest.h>

using namespace testhost;

// Whatever a host sends within what the plug-in announced, the output stays finite.
TEST (Robustness, AnyParameterValueRateAndBlockSize)
{
    const auto seed = (juce::int64)20261216;
    juce::Random random (seed);
    SCOPED_TRACE ("seed " + juce::String (seed));

    for (double sampleRate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        constexpr int maxBlock = 1024;
        auto plugin = createInstance (vellicorBundle(), sampleRate, maxBlock);
        ASSERT_NE (plugin, nullptr);
        TestPlayHead playHead;
        playHead.sampleRate = sampleRate;

        for (int round = 0; round < 4; ++round)
        {
            for (auto* p : plugin->getParameters())
                if (p != plugin->getBypassParameter())
                    p->setValueNotifyingHost (random.nextInt (3) == 0 ? (float)random.nextInt (2) : random.nextFloat());

            playHead.playing = random.nextBool();
            plugin->setNonRealtime (random.nextBool());

            for (int blockSize : { 1, 17, 64, maxBlock, 1 + random.nextInt (maxBlock) })
            {
                // Each size renders eight blocks. The last size is random, from 1 to 1024.
                const auto numSamples = blockSize * 8;
                const auto out =
                    render (*plugin, torture::randomMidi (random, numSamples, 64), numSamples, blockSize, &playHead);
                ASSERT_TRUE (allFinite (out)) << "rate " << sampleRate << ", block " << blockSize;
            }
        }
    }
}
