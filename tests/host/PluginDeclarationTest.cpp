/*
 * Checks, through a host loading the built bundle, what the plug-in declares: its single scanned
 * description, bus layout and MIDI flags, the ordered parameter names, parameter texts in both
 * directions, and that it renders silence with nothing hosted. Each test creates its own instance,
 * so parameter changes in one do not reach another.
 */
#include "ParameterTable.h"
#include "TestHost.h"

#include <gtest/gtest.h>

using namespace testhost;

TEST (PluginDeclaration, OneInstrumentDescription)
{
    const auto found = scan (vellicorBundle());
    // found[0] is dereferenced below, so a size other than one stops the test here.
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "VellicorHost");
    EXPECT_EQ (d.descriptiveName, "VellicorHost");
    EXPECT_EQ (d.manufacturerName, "Corvanel");
    EXPECT_EQ (d.version, VH_PROJECT_VERSION);
    EXPECT_EQ (d.category, "Instrument");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (PluginDeclaration, BusesMidiLatencyAndTail)
{
    auto plugin = createInstance (vellicorBundle(), 44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    // No input bus agrees with the description's zero input channels.
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->hasEditor());
}

TEST (PluginDeclaration, ParametersInOrderWithTheirNames)
{
    auto plugin = createInstance (vellicorBundle(), 44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto params = automatableParameters (*plugin);
    const auto expected = expectedParameters();

    // Checking the count first keeps expected[i] in range in the loop, which compares every name
    // against expectedParameters in order.
    ASSERT_EQ (params.size(), 89);
    EXPECT_EQ (params.getFirst()->getName (1024), "Window");
    EXPECT_EQ (params.getLast()->getName (1024), "Lane 8 Variation");

    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getName (1024), expected[(size_t)i].name) << "parameter " << i;
}

TEST (PluginDeclaration, ParameterTextsThroughTheHost)
{
    auto plugin = createInstance (vellicorBundle(), 44100.0, 512);
    ASSERT_NE (plugin, nullptr);

    // Turns an integer step into a normalised value, value / maxValue: "Lane 1 Target" at 128 /
    // 128 = 1.0 reads "Pitch bend". A missing parameter gives "<missing>", so the comparison fails
    // instead of dereferencing null.
    const auto textAt = [&] (const char* name, int value, int maxValue)
    {
        auto* p = findParameter (*plugin, name);
        return p != nullptr ? p->getText ((float)value / (float)maxValue, 1024) : juce::String ("<missing>");
    };

    EXPECT_EQ (textAt ("Lane 1 Target", 1, 128), "CC 1");
    EXPECT_EQ (textAt ("Lane 1 Target", 128, 128), "Pitch bend");
    EXPECT_EQ (textAt ("Vibrato depth CC", 128, 128), "Off");
    EXPECT_EQ (textAt ("Vibrato rate CC", 0, 128), "CC 0");
    // Step 12 reads C0 and step 60 reads C4, so every octave is 12 steps above 12.
    EXPECT_EQ (textAt ("Keyswitch threshold", 12, 127), "C0");
    EXPECT_EQ (textAt ("Keyswitch threshold", 60, 127), "C4");
    EXPECT_EQ (textAt ("Lane 3 Mode", 1, 1), "Scale");

    auto* keyswitch = findParameter (*plugin, "Keyswitch threshold");
    ASSERT_NE (keyswitch, nullptr);
    EXPECT_EQ (keyswitch->getText (keyswitch->getDefaultValue(), 1024), "C0");
    // "D#4" is C4's 60 plus 3, which is 63 / 127 normalised.
    EXPECT_NEAR (keyswitch->getValueForText ("D#4"), 63.0f / 127.0f, 1.0e-6f);

    // A name that is no note sets the threshold to C0.
    keyswitch->setValueNotifyingHost (keyswitch->getValueForText ("C4"));
    EXPECT_EQ (keyswitch->getText (keyswitch->getValue(), 1024), "C4");
    keyswitch->setValueNotifyingHost (keyswitch->getValueForText ("H#x"));
    EXPECT_NEAR (keyswitch->getValue(), 12.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (keyswitch->getText (keyswitch->getValue(), 1024), "C0");
}

TEST (PluginDeclaration, RendersSilenceWithoutHostedPlugins)
{
    auto plugin = createInstance (vellicorBundle(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    TestPlayHead playHead;
    juce::MidiBuffer midi;

    // Forty notes 500 samples apart end at sample 19500, well within the 48000 rendered samples,
    // and the output must stay silent with no instrument in any slot.
    for (int i = 0; i < 40; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8)100), i * 500);

    const auto out = render (*plugin, midi, 48000, 256, &playHead);
    EXPECT_TRUE (isSilent (out));
}
