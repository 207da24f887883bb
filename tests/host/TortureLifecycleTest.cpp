#include "ExpectedJuceAssertions.h"
#include "MessagePump.h"
#include "TortureHost.h"
#include "TortureRawHost.h"

#include <atomic>
#include <optional>
#include <thread>

using namespace torture;

namespace
{
::testing::AssertionResult cleanChannels (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> copy ((int)channels.size(), channels.empty() ? 0 : (int)channels[0].size());

    for (size_t ch = 0; ch < channels.size(); ++ch)
        copy.copyFrom ((int)ch, 0, channels[ch].data(), (int)channels[ch].size());

    return cleanOutput (copy);
}

/** Notes on every channel, so all 16 slot engines schedule something. */
void playSomeNotes (rawhost::Component& component, juce::Random& random, int samplesPerBlock, int numBlocks)
{
    rawhost::EventList events;

    for (int b = 0; b < numBlocks; ++b)
    {
        events.clear();

        for (int i = 0; i < 4; ++i)
            events.addNote (random.nextBool(), random.nextInt (16), random.nextInt (128), random.nextFloat(),
                            random.nextInt (samplesPerBlock));

        ASSERT_EQ (component.process (samplesPerBlock, 2, &events), Steinberg::kResultOk);
        ASSERT_TRUE (cleanChannels (component.channels)) << "block " << b;
    }
}
/** Every lifecycle case is traced with its seed and has a random source seeded with it. */
class TortureLifecycle : public SeededTest
{
};
} // namespace

// A DAW that unloads a plug-in module with its last instance and loads it again for the next one:
// every open is cold, the module entered and left around it.
TEST_F (TortureLifecycle, ColdOpensEnterAndLeaveTheModuleEachTime)
{
    for (int open = 0; open < 6; ++open)
    {
        SCOPED_TRACE ("open " + std::to_string (open));
        rawhost::Module module (testhost::vellicorBundle());
        ASSERT_NE (module.factory, nullptr);
        rawhost::Component component (module);
        ASSERT_TRUE (component.isValid());
        ASSERT_TRUE (component.start (open % 2 == 0 ? 48000.0 : 44100.0, 256));
        playSomeNotes (component, random, 256, 16);
        EXPECT_EQ (component.flush(), Steinberg::kResultOk);
    }
}

// Hosts re-send the setup while the plug-in is active (preparing again without a release) and start
// processing with parameter flushes and empty blocks.
TEST_F (TortureLifecycle, PrepareAgainWhileActiveAndEmptyBlocks)
{
    rawhost::Module module (testhost::vellicorBundle());
    rawhost::Component component (module);
    ASSERT_TRUE (component.isValid());
    ASSERT_TRUE (component.start (44100.0, 512));

    for (const auto& [rate, block] : { std::pair { 96000.0, 64 }, { 192000.0, 4096 }, { 44100.0, 1 } })
    {
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, block, rate };
        component.processor->setupProcessing (setup);
        ASSERT_EQ (component.component->setActive (true), Steinberg::kResultOk);
        EXPECT_EQ (component.flush(), Steinberg::kResultOk);
        EXPECT_EQ (component.process (0, 2), Steinberg::kResultOk);
        playSomeNotes (component, random, block, 8);
    }
}

// Arrangements a host may offer at the VST3 level: only a stereo main output is taken, and whatever a
// host then passes for buffers, processing stays safe.
TEST_F (TortureLifecycle, RawArrangementsAndMismatchedBuffers)
{
    using namespace Steinberg::Vst;
    rawhost::Module module (testhost::vellicorBundle());
    rawhost::Component component (module);
    ASSERT_TRUE (component.isValid());

    SpeakerArrangement none = 0;
    struct Case
    {
        std::vector<SpeakerArrangement> outputs;
        std::vector<SpeakerArrangement> inputs;
        std::optional<bool> accepted;
    };

    // JUCE's VST3 client answers a bus count other than its own by itself (with kResultOk, though it
    // changes nothing): those cases only check that the plug-in stays stereo and plays safely.
    const Case cases[] = {
        { { SpeakerArr::kStereo }, {}, true },
        { { SpeakerArr::kMono }, {}, false },
        { { SpeakerArr::k51 }, {}, false },
        { { SpeakerArr::k71Cine }, {}, false },
        { { SpeakerArr::k71_4 }, {}, false },
        { { SpeakerArr::kAmbi1stOrderACN }, {}, false },
        { { SpeakerArr::kEmpty }, {}, false },
        { { SpeakerArr::kStereo, SpeakerArr::kStereo }, {}, std::nullopt },
        { { SpeakerArr::kStereo }, { SpeakerArr::kStereo }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        auto outputs = c.outputs;
        auto inputs = c.inputs;
        const auto result = component.processor->setBusArrangements (
            inputs.empty() ? &none : inputs.data(), (Steinberg::int32)inputs.size(),
            outputs.empty() ? &none : outputs.data(), (Steinberg::int32)outputs.size());

        if (c.accepted.has_value())
        {
            EXPECT_EQ (result == Steinberg::kResultTrue, *c.accepted) << "output arrangement " << c.outputs[0];
        }

        SpeakerArrangement current = 0;
        ASSERT_EQ (component.processor->getBusArrangement (kOutput, 0, current), Steinberg::kResultOk);
        EXPECT_EQ (current, SpeakerArr::kStereo) << "a refused arrangement leaves stereo in place";

        ASSERT_TRUE (component.start (48000.0, 128));

        // A host that ignores the refusal still passes what it asked for.
        for (int channels : { 2, 1, 0, 6, -1 })
        {
            component.process (128, channels);
            EXPECT_TRUE (cleanChannels (component.channels)) << channels << " channels";
        }

        playSomeNotes (component, random, 128, 4);
        component.stop();
    }
}

// Instances opened again and again while one of them keeps the module loaded, each one processing.
TEST_F (TortureLifecycle, WarmOpensManyTimes)
{
    Instance keeper (48000.0, 512);
    ASSERT_NE (keeper.plugin, nullptr);

    for (int open = 0; open < 24; ++open)
    {
        SCOPED_TRACE ("open " + std::to_string (open));
        Instance instance (open % 3 == 0 ? 96000.0 : 44100.0, 1 + random.nextInt (1024));
        ASSERT_NE (instance.plugin, nullptr);

        for (int b = 0; b < 8; ++b)
        {
            const auto n = 1 + random.nextInt (instance.maxBlockSize);
            auto midi = randomMidi (random, n, 8);
            ASSERT_TRUE (cleanOutput (instance.process (n, midi)));
            ASSERT_TRUE (cleanOutput (keeper.process (512)));
        }
    }
}

VH_TORTURE_SUITE_FOR_EACH_RACK (TorturePreparation);

// Prepare again after a release, and with new rates and block sizes, as a host does when the user
// changes the audio settings; processing continues after each.
TEST_P (TorturePreparation, ReleaseAndPrepareAgain)
{
    Instance instance (44100.0, 4096, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    auto& plugin = *instance.plugin;

    struct Step
    {
        double rate;
        int block;
        bool releaseFirst;
    };

    for (const auto& step : { Step { 48000.0, 4096, false }, Step { 48000.0, 4096, true }, Step { 96000.0, 17, false },
                              Step { 192000.0, 4096, true }, Step { 44100.0, 1, true }, Step { 44100.0, 512, false } })
    {
        if (step.releaseFirst)
            plugin.releaseResources();

        // JUCE's hosting takes a prepare with the rate and size it already has for a repeat and skips it.
        plugin.prepareToPlay (step.rate, step.block);
        instance.playHead.sampleRate = step.rate;

        for (int b = 0; b < 16; ++b)
        {
            const auto n = 1 + random.nextInt (juce::jmin (step.block, 512));
            auto midi = randomMidi (random, n, 6);
            ASSERT_TRUE (cleanOutput (instance.process (n, midi))) << step.rate << " Hz, " << step.block;
        }
    }

    plugin.releaseResources();
}

// Instances created, prepared, played and destroyed from other threads while other instances
// process on audio threads of their own, as in a DAW whose user adds and removes tracks during
// playback. Creation and preparation go through the message thread, as JUCE's hosting requires.
TEST_F (TortureLifecycle, InstancesComeAndGoWhileOthersProcess)
{
    const auto descriptions = testhost::scan (testhost::vellicorBundle());
    ASSERT_FALSE (descriptions.isEmpty());
    const auto description = *descriptions[0];

    constexpr int numAudioThreads = 3;
    constexpr int numLifecycleThreads = 2;
    constexpr int opensPerThread = 6;

    std::vector<std::unique_ptr<Instance>> playing;

    for (int i = 0; i < numAudioThreads; ++i)
    {
        playing.push_back (std::make_unique<Instance> (48000.0, 256));
        ASSERT_NE (playing.back()->plugin, nullptr);
    }

    std::atomic<int> lifecyclesDone { 0 };
    std::atomic<int> failures { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < numAudioThreads; ++i)
        threads.emplace_back (
            [&, i]
            {
                juce::Random audioRandom (seed() + i);

                while (! stop)
                {
                    auto midi = randomMidi (audioRandom, 256, 8);

                    if (! cleanOutput (playing[(size_t)i]->process (1 + audioRandom.nextInt (256), midi)))
                        ++failures;
                }
            });

    for (int i = 0; i < numLifecycleThreads; ++i)
        threads.emplace_back (
            [&, i]
            {
                juce::Random lifecycleRandom (seed() + 100 + i);
                juce::VST3PluginFormat format;

                for (int open = 0; open < opensPerThread; ++open)
                {
                    juce::String error;
                    auto plugin = format.createInstanceFromDescription (description, 44100.0, 128, error);

                    if (plugin == nullptr)
                    {
                        ++failures;
                        continue;
                    }

                    onMessageThread (
                        [&]
                        {
                            plugin->enableAllBuses();
                            plugin->setRateAndBufferSizeDetails (44100.0, 128);
                            plugin->prepareToPlay (44100.0, 128);
                        });

                    juce::AudioBuffer<float> buffer (2, 128);

                    for (int b = 0; b < 32; ++b)
                    {
                        auto midi = randomMidi (lifecycleRandom, 128, 8);
                        buffer.clear();
                        plugin->processBlock (buffer, midi);

                        if (! cleanOutput (buffer))
                            ++failures;
                    }

                    // The plug-in goes on this thread, as hosts do it; the framework's hosting of it
                    // runs timers on this program's message thread, which is held still meanwhile. That
                    // hosting asserts when it deactivates the plug-in's buses off the message thread,
                    // which is what this test does on purpose.
                    const juce::MessageManagerLock messageThreadStill;
                    const ExpectedJuceAssertions deactivatedOffTheMessageThread { "juce_VST3PluginFormat.cpp:254" };
                    plugin.reset();
                }

                ++lifecyclesDone;
            });

    EXPECT_TRUE (messagepump::runUntil ([&] { return lifecyclesDone == numLifecycleThreads; }, 240000));
    stop = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures.load(), 0);
}
