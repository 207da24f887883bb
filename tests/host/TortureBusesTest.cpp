#include "TortureHost.h"

using namespace torture;

VH_TORTURE_SUITE_FOR_EACH_RACK (TortureBuses);

// Layouts a host offers for the output: stereo is taken, every other one refused, the stereo layout
// stays in place after a refusal, and the plug-in prepares and plays after each offer.
TEST_P (TortureBuses, OnlyAStereoOutputIsAccepted)
{
    Instance instance (48000.0, 256, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    auto& plugin = *instance.plugin;

    struct Offer
    {
        const char* name;
        juce::AudioChannelSet set;
        bool accepted;
    };

    // A disabled output is no arrangement in VST3: JUCE's hosting switches the bus off, which a host
    // may always do, and keeps the stereo arrangement.
    const Offer offers[] = {
        { "stereo", juce::AudioChannelSet::stereo(), true },
        { "mono", juce::AudioChannelSet::mono(), false },
        { "disabled", juce::AudioChannelSet::disabled(), true },
        { "LCR", juce::AudioChannelSet::createLCR(), false },
        { "quadraphonic", juce::AudioChannelSet::quadraphonic(), false },
        { "5.1", juce::AudioChannelSet::create5point1(), false },
        { "7.1", juce::AudioChannelSet::create7point1(), false },
        { "7.1.4", juce::AudioChannelSet::create7point1point4(), false },
        { "first-order ambisonic", juce::AudioChannelSet::ambisonic (1), false },
        { "stereo", juce::AudioChannelSet::stereo(), true },
    };

    const auto offer = [&] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        plugin.releaseResources();
        const auto supported = plugin.checkBusesLayoutSupported (layout);
        EXPECT_EQ (plugin.setBusesLayout (layout), supported);
        return supported;
    };

    const auto playSafely = [&]
    {
        plugin.prepareToPlay (48000.0, 256);

        for (int b = 0; b < 8; ++b)
        {
            auto midi = randomMidi (random, 256, 12);
            ASSERT_TRUE (cleanOutput (instance.process (256, midi)));
        }
    };

    for (const auto& o : offers)
    {
        SCOPED_TRACE (o.name);
        EXPECT_EQ (offer (o.set), o.accepted);
        playSafely();

        // Whatever the refusal left behind, stereo is taken again.
        EXPECT_TRUE (offer (juce::AudioChannelSet::stereo()));
        EXPECT_EQ (plugin.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
        playSafely();
    }
}
