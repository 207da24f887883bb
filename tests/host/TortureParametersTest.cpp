#include "TortureHost.h"

using namespace torture;

namespace
{
/** Lane targets and vibrato controllers show "CC n", "Pitch bend" or "Off", texts made for display: a
    host reads them back through the plain number parser. */
bool hasDisplayOnlyText (const juce::AudioProcessorParameter& p)
{
    const auto name = p.getName (1024);
    return name.endsWith (" Target") || name == "Vibrato depth CC" || name == "Vibrato rate CC";
}

/** The controllers JUCE's VST3 hosting exposes as parameters (not automatable): setting one sends the
    plug-in a controller or pitch bend. */
juce::Array<juce::AudioProcessorParameter*> midiControllerParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;

    for (auto* p : instance.getParameters())
        if (! p->isAutomatable() && p != instance.getBypassParameter())
            result.add (p);

    return result;
}

/** The plug-in's state, as far as the block size cannot change it. JUCE 7.0.5's VST3 hosting hands a
    plug-in controllers, pitch bend and channel pressure as parameter changes at the start of the block
    they fall in, the last of each in a block winning: both the test's hosting of the plug-in and the
    rack's hosting of its recorders. So the recordings leave those out; whatever else a slot was sent
    (notes above all) stays, with its sample time. Without recorders, the whole state. */
juce::String blockSizeIndependentState (juce::AudioPluginInstance& plugin)
{
    auto tree = testhost::treeOf (testhost::pluginState (plugin));
    auto anyRecording = false;

    for (auto slot : tree.getChildWithName ("RACK"))
    {
        for (auto entry : slot)
        {
            const auto recording = testhost::recordingOf (entry["state"].toString());

            if (recording == nullptr)
                continue;

            for (auto* e = recording->getFirstChildElement(); e != nullptr;)
            {
                auto* next = e->getNextElement();
                const auto kind = e->getStringAttribute ("d").substring (0, 1);

                if (kind == "b" || kind == "e" || kind == "d")
                    recording->removeChildElement (e, true);

                e = next;
            }

            entry.setProperty ("state", recording->toString(), nullptr);
            anyRecording = true;
        }
    }

    juce::MemoryBlock whole;
    plugin.getStateInformation (whole);
    return anyRecording ? tree.toXmlString() : whole.toBase64Encoding();
}

/** Renders numBlocks host blocks of 512 samples, each cut into pieces at 32-sample boundaries with
    parameter changes before every boundary, as sample-accurate automation reaches a VST3 plug-in
    through JUCE's hosting. Pieces are split further into pieceSize blocks (at most 32), so the same
    automation can be rendered with different block sizes. Returns the plug-in's state afterwards, as
    far as the block size cannot change it. */
juce::String renderAutomated (juce::int64 runSeed, int numBlocks, int pieceSize, Rack rack)
{
    constexpr int hostBlock = 512;
    constexpr int automationInterval = 32;
    Instance instance (48000.0, hostBlock, rack);

    if (instance.plugin == nullptr)
    {
        ADD_FAILURE() << "no instance";
        return {};
    }

    juce::Random random (runSeed);
    const auto automatable = testhost::automatableParameters (*instance.plugin);
    const auto controllers = midiControllerParameters (*instance.plugin);

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto midi = randomMidi (random, hostBlock, 12);

        for (int start = 0; start < hostBlock; start += automationInterval)
        {
            const auto changes = random.nextInt (8) == 0 ? automatable.size() : random.nextInt (6);

            for (int i = 0; i < changes; ++i)
                automatable[random.nextInt (automatable.size())]->setValueNotifyingHost (
                    randomNormalisedValue (random));

            if (random.nextInt (4) == 0)
                controllers[random.nextInt (controllers.size())]->setValueNotifyingHost (random.nextFloat());

            for (int piece = start; piece < start + automationInterval; piece += pieceSize)
            {
                juce::MidiBuffer pieceMidi;
                pieceMidi.addEvents (midi, piece, pieceSize, -piece);
                const auto& out = instance.process (pieceSize, pieceMidi);
                EXPECT_TRUE (cleanOutput (out)) << "block " << b << ", sample " << piece;
            }
        }
    }

    return blockSizeIndependentState (*instance.plugin);
}
} // namespace

VH_TORTURE_SUITE_FOR_EACH_RACK (TortureParameters);

// Every parameter set through its normalised value and through texts, and read back as a host shows
// it: values stay in range, a parameter's own text reads back as the same text.
TEST_P (TortureParameters, ValuesAndTextsOfEveryParameter)
{
    Instance instance (44100.0, 256, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    const auto parameters = testhost::automatableParameters (*instance.plugin);
    ASSERT_EQ (parameters.size(), 89);

    for (int round = 0; round < 12; ++round)
    {
        for (auto* p : parameters)
        {
            SCOPED_TRACE (p->getName (1024).toStdString());
            const auto value = randomNormalisedValue (random);
            p->setValueNotifyingHost (value);
            const auto shown = p->getValue();
            ASSERT_TRUE (shown >= 0.0f && shown <= 1.0f) << shown;

            const auto text = p->getText (value, 1024);
            const auto read = p->getValueForText (text);
            ASSERT_TRUE (read >= 0.0f && read <= 1.0f) << text << " reads as " << read;

            if (! hasDisplayOnlyText (*p))
            {
                EXPECT_EQ (p->getText (read, 1024), text) << "at " << value;
            }

            setRandomly (*p, random);
        }

        auto midi = randomMidi (random, 256, 16);
        ASSERT_TRUE (cleanOutput (instance.process (256, midi)));
    }
}

// Sample-accurate automation of random parameters every 32 samples, with controllers arriving as
// parameters: the output stays clean, and the same automation renders the same plug-in state whether
// the host cuts it into blocks of 32, 16 or 8 samples.
TEST_P (TortureParameters, AutomationEvery32Samples)
{
    const auto first = renderAutomated (seed(), 48, 32, GetParam());
    ASSERT_TRUE (first.isNotEmpty());
    EXPECT_TRUE (renderAutomated (seed(), 48, 32, GetParam()) == first) << "the same automation rendered differently";
    EXPECT_TRUE (renderAutomated (seed(), 48, 16, GetParam()) == first) << "blocks of 16 rendered differently";
    EXPECT_TRUE (renderAutomated (seed(), 48, 8, GetParam()) == first) << "blocks of 8 rendered differently";
}

// The message thread changes parameters (values, texts, bypass) and reads their texts while the
// audio thread processes, as a host's automation and its user do together.
TEST_P (TortureParameters, MessageThreadChangesWhileTheAudioThreadProcesses)
{
    Instance instance (48000.0, 512, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    AudioThread audio (instance, seed() + 1, 8);

    const auto parameters = testhost::automatableParameters (*instance.plugin);
    const auto controllers = midiControllerParameters (*instance.plugin);
    auto* bypass = instance.plugin->getBypassParameter();
    const auto end = juce::Time::getMillisecondCounter() + 1500;

    while (juce::Time::getMillisecondCounter() < end || audio.blocks() < 2000)
    {
        auto* p = parameters[random.nextInt (parameters.size())];
        setRandomly (*p, random);
        p->getText (p->getValue(), 1024);
        controllers[random.nextInt (controllers.size())]->setValueNotifyingHost (random.nextFloat());

        if (bypass != nullptr && random.nextInt (64) == 0)
            bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (3));
    }

    audio.stop();
    EXPECT_EQ (audio.failures(), 0);
}
