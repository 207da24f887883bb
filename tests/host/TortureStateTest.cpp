#include "ExpectedJuceAssertions.h"
#include "MessagePump.h"
#include "ParameterTable.h"
#include "TortureHost.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

using namespace torture;

namespace
{
juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void setState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int)state.getSize());
}

/** The plug-in's own state inside what JUCE's VST3 hosting saves: the component state, which is the
    plug-in's block followed by the framework's private data. */
struct HostedState
{
    explicit HostedState (const juce::MemoryBlock& hostState)
        : outer (juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
    {
        if (outer == nullptr)
            return;

        if (auto* component = outer->getChildByName ("IComponent"))
        {
            juce::MemoryBlock bytes;
            bytes.fromBase64Encoding (component->getAllSubText());

            // "VC2!", the text's length, the text, a zero byte; the framework's data follows.
            if (bytes.getSize() > 8)
            {
                const auto textLength = (size_t)juce::ByteOrder::littleEndianInt (bytes.begin() + 4);
                const auto ownSize = 8 + textLength + 1;

                if (ownSize <= bytes.getSize())
                {
                    own.append (bytes.getData(), ownSize);
                    framework.append (bytes.begin() + ownSize, bytes.getSize() - ownSize);
                }
            }
        }
    }

    bool isValid() const { return outer != nullptr && own.getSize() > 0; }

    /** The host's state with the plug-in's own block replaced. */
    juce::MemoryBlock with (const juce::MemoryBlock& replacement) const
    {
        juce::XmlElement copy (*outer);
        auto* component = copy.getChildByName ("IComponent");
        juce::MemoryBlock bytes (replacement);
        bytes.append (framework.getData(), framework.getSize());
        component->deleteAllTextElements();
        component->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (copy, result);
        return result;
    }

    std::unique_ptr<juce::XmlElement> outer;
    juce::MemoryBlock own, framework;
};

/** Damage of the kinds a truncated file, a bad disk or another program's bytes do. */
juce::MemoryBlock damaged (const juce::MemoryBlock& state, juce::Random& random)
{
    juce::MemoryBlock result (state);
    auto* bytes = static_cast<juce::uint8*> (result.getData());
    const auto size = (int)result.getSize();

    switch (random.nextInt (6))
    {
        case 0:
            result.setSize ((size_t)random.nextInt (size));
            break;
        case 1:
            for (int i = 0; i < 1 + random.nextInt (8); ++i)
                bytes[random.nextInt (size)] ^= (juce::uint8) (1 << random.nextInt (8));
            break;
        case 2:
            // The length field, too large, zero or "negative".
            {
                const auto length = juce::ByteOrder::swapIfBigEndian (
                    (juce::uint32) (random.nextBool() ? 0x7fffffff : random.nextInt()));
                std::memcpy (bytes + 4, &length, sizeof (length));
                break;
            }
        case 3:
            for (int i = 0; i < 16; ++i)
                bytes[8 + random.nextInt (size - 8)] = (juce::uint8) "<>\"=&;/\0 xA9#"[random.nextInt (13)];
            break;
        case 4:
            result.fillWith ((juce::uint8)random.nextInt (256));
            break;
        default:
            for (int i = 0; i < size; ++i)
                bytes[i] = (juce::uint8)random.nextInt (256);
            break;
    }

    return result;
}

/** The plug-in's own block with the hosted plug-ins' saved states taken out of its rack entries (they
    load with their defaults). How a hosted plug-in reads its own state is up to that plug-in (the
    recorder hands its block to the framework's XML reader as it stands): damage there would test the
    plug-in, not the rack's reading of its entries. */
juce::MemoryBlock withoutHostedStates (const juce::MemoryBlock& own)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int)own.getSize());

    if (xml == nullptr)
        return own;

    if (auto* rack = xml->getChildByName ("RACK"))
        for (auto* slot : rack->getChildIterator())
            for (auto* entry : slot->getChildIterator())
                entry->removeAttribute ("state");

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** Each parameter's normalised value as a state holds it: the value the state saved in the parameter's own
    units, through the parameter's range; NaN for one the state does not hold. */
std::vector<float> savedNormalisedValues (const juce::MemoryBlock& hostState,
                                          const std::vector<ExpectedParameter>& parameters)
{
    const HostedState hosted (hostState);
    std::map<juce::String, double> saved;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.own.getData(), (int)hosted.own.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            saved[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

    std::vector<float> values;

    for (const auto& p : parameters)
        values.push_back (saved.count (p.id) > 0 ? p.range.convertTo0to1 ((float)saved[p.id]) : std::nanf (""));

    return values;
}

/** The host's state of the instance with the hosted plug-ins' saved states taken out. */
juce::MemoryBlock hostStateWithoutHostedStates (const juce::MemoryBlock& hostState)
{
    const HostedState hosted (hostState);
    return hosted.isValid() ? hosted.with (withoutHostedStates (hosted.own)) : hostState;
}
} // namespace

VH_TORTURE_SUITE_FOR_EACH_RACK (TortureState);

// Get, randomise, set, get again: the same bytes, in the same instance and in a fresh one, and after a
// block everything but the hosted plug-ins' own states; for states saved with any parameter values.
TEST_P (TortureState, SetThenGetGivesTheSameBytes)
{
    Instance instance (44100.0, 512, GetParam());
    Instance other (96000.0, 128, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    ASSERT_NE (other.plugin, nullptr);

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        if (round > 0)
            randomiseParameters (*instance.plugin, random);

        auto midi = randomMidi (random, 512, 12);
        instance.process (512, midi);
        const auto saved = stateOf (*instance.plugin);

        randomiseParameters (*instance.plugin, random);
        instance.process (512);
        setState (*instance.plugin, saved);
        EXPECT_TRUE (stateOf (*instance.plugin) == saved);
        instance.process (512);
        // Hosted plug-ins' own states change as they play (a recorder counts the samples it processed)
        // once the restored instances are in place, which may be before or after this block.
        EXPECT_TRUE (hostStateWithoutHostedStates (stateOf (*instance.plugin)) == hostStateWithoutHostedStates (saved))
            << "after a block";

        randomiseParameters (*other.plugin, random);
        setState (*other.plugin, saved);
        EXPECT_TRUE (stateOf (*other.plugin) == saved) << "in another instance";
    }
}

// The host sets every parameter, saves, sets them all otherwise and restores: every parameter's
// normalised value is then exactly the one the state saved, also where the restore left a value as it
// was in its own units (an on/off parameter the host set to 0.7, saved as on, then set to 0.6 reads 1).
TEST_P (TortureState, RestoreGivesEveryParameterItsSavedValueExactly)
{
    Instance instance (44100.0, 512, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    const auto parameters = testhost::automatableParameters (*instance.plugin);
    const auto table = expectedParameters();
    ASSERT_EQ ((size_t)parameters.size(), table.size());

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        for (auto* p : parameters)
            p->setValueNotifyingHost (randomNormalisedValue (random));

        instance.process (512);
        const auto saved = stateOf (*instance.plugin);
        const auto expected = savedNormalisedValues (saved, table);

        for (auto* p : parameters)
            p->setValueNotifyingHost (randomNormalisedValue (random));

        instance.process (512);
        setState (*instance.plugin, saved);

        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ (parameters[(int)i]->getValue(), expected[i]) << table[i].id;
    }
}

// States set and saved from a background thread while the audio thread processes, as hosts do
// when they load a project or a preset during playback.
TEST_P (TortureState, StatesFromABackgroundThreadWhileProcessing)
{
    Instance instance (48000.0, 256, GetParam());
    ASSERT_NE (instance.plugin, nullptr);

    std::vector<juce::MemoryBlock> states;

    for (int i = 0; i < 6; ++i)
    {
        randomiseParameters (*instance.plugin, random);
        instance.process (256);
        states.push_back (stateOf (*instance.plugin));
    }

    // States set and read on a thread that is not the message thread, as some hosts do: JUCE's hosting
    // notes each such call, and the restart our plug-in asks for while its state is set there.
    const ExpectedJuceAssertions offTheMessageThread { "juce_VST3PluginFormat.cpp:2974",
                                                       "juce_VST3PluginFormat.cpp:2994",
                                                       "juce_VST3PluginFormat.cpp:3635" };
    std::atomic<bool> stateThreadDone { false };
    AudioThread audio (instance, seed() + 1, 4);
    juce::MemoryBlock last;

    // Each state loads recorders into slots; under ThreadSanitizer a quarter of them still meets the
    // audio thread at every step.
#if defined(__SANITIZE_THREAD__)
    constexpr int numStates = 15;
#else
    constexpr int numStates = 60;
#endif

    std::thread stateThread (
        [&]
        {
            juce::Random stateRandom (seed() + 2);

            for (int i = 0; i < numStates; ++i)
            {
                setState (*instance.plugin, states[(size_t)stateRandom.nextInt ((int)states.size())]);
                stateOf (*instance.plugin);
            }

            // The last state comes once nothing plays, so no recorder it installs records anything
            // and its saved state stays the one it was given.
            audio.stop();
            last = states[(size_t)stateRandom.nextInt ((int)states.size())];
            setState (*instance.plugin, last);
            stateThreadDone = true;
        });

    EXPECT_TRUE (messagepump::runUntil ([&] { return stateThreadDone.load(); }, 240000));
    stateThread.join();
    EXPECT_EQ (audio.failures(), 0);

    // Hosted plug-ins the earlier states asked for may still be loading: once everything has settled,
    // the plug-in holds the last state set, not one of theirs.
    constexpr int settleMs = 1500;
    messagepump::runFor (settleMs);
    EXPECT_TRUE (stateOf (*instance.plugin) == last) << "the last state set is the state saved";
}

// Damaged states never crash the plug-in nor leave it unable to play; a good state afterwards is
// taken as it is.
TEST_P (TortureState, DamagedStatesAreSurvived)
{
    Instance instance (44100.0, 256, GetParam());
    ASSERT_NE (instance.plugin, nullptr);
    randomiseParameters (*instance.plugin, random);
    const auto good = stateOf (*instance.plugin);
    const HostedState hosted (good);
    ASSERT_TRUE (hosted.isValid());

    const auto toDamage = withoutHostedStates (hosted.own);

    for (int i = 0; i < 200; ++i)
    {
        setState (*instance.plugin, hosted.with (damaged (toDamage, random)));
        auto midi = randomMidi (random, 256, 8);
        ASSERT_TRUE (cleanOutput (instance.process (256, midi))) << "damaged state " << i;
    }

    setState (*instance.plugin, good);
    EXPECT_TRUE (stateOf (*instance.plugin) == good);
}
