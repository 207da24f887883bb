#include "MessagePump.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace testhost;

// The rack seen from a DAW: VhRecorder instruments are loaded into the slots by a state the test writes,
// as a saved project would, and the recorders' own states, read back through the plug-in's state, tell
// what each slot was sent.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numSlots = 16;
constexpr juce::int64 windowSamples = 22050; // "Window" 0.5 s
constexpr int timingVarMs = 20;

using Event = RecordedEvent;
using Events = RecordedEvents;

/** The note events a hosted recorder's saved state holds. */
Events recorderNotes (const juce::String& stateText)
{
    Events notes;

    for (const auto& e : recordedEvents (stateText))
        if (e.bytes.startsWith ("8") || e.bytes.startsWith ("9"))
            notes.push_back (e);

    return notes;
}

juce::ValueTree slotEntry (const juce::ValueTree& state, int slot)
{
    return state.getChildWithName ("RACK").getChild (slot).getChildWithName ("INSTRUMENT");
}

/** The plug-in's current state with lane curves of its own and a recorder, not yet given any state, as every
    slot's instrument. */
juce::MemoryBlock stateWithRecorders (juce::AudioPluginInstance& plugin)
{
    auto state = treeOf (pluginState (plugin));
    auto curves = state.getChildWithName ("CURVES");

    for (int j = 0; j < 8; ++j)
        curves.setProperty ("lane" + juce::String (j),
                            "0.00000:0.10000:0.00000,0." + juce::String (2 + j) + "0000:0.90000:-0.25000,1.00000:0.0" +
                                juce::String (j) + "000:0.00000",
                            nullptr);

    auto rack = state.getChildWithName ("RACK");
    rack.removeAllChildren (nullptr);

    for (int s = 0; s < numSlots; ++s)
    {
        juce::ValueTree slot ("SLOT");
        slot.setProperty ("index", s, nullptr);
        juce::ValueTree instrument ("INSTRUMENT");
        instrument.setProperty ("description", recorderDescription(), nullptr);
        instrument.setProperty ("state", "0.", nullptr);
        slot.appendChild (instrument, nullptr);
        rack.appendChild (slot, nullptr);
    }

    return binaryXml (state);
}

/** Every slot's recorder is installed: its entry holds the recorder's own state instead of the empty one. */
bool recordersLoaded (juce::AudioPluginInstance& plugin)
{
    const auto state = treeOf (pluginState (plugin));

    for (int s = 0; s < numSlots; ++s)
        if (slotEntry (state, s)["state"].toString() == "0." || ! slotEntry (state, s).isValid())
            return false;

    return true;
}

void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    auto* p = findParameter (plugin, name);
    ASSERT_NE (p, nullptr) << name;
    p->setValueNotifyingHost (value);
}

/** A VellicorHost instance with a 0.5 s window, 20 ms ensemble timing, humanizing also while stopped, its
    own volumes and lane curves, and a recorder in every slot. */
std::unique_ptr<juce::AudioPluginInstance> pluginWithRecorders()
{
    auto plugin = createInstance (vellicorBundle(), sampleRate, blockSize);

    if (plugin == nullptr)
        return nullptr;

    setNormalised (*plugin, "Window", 0.0f);
    setNormalised (*plugin, "Ensemble timing", (float)timingVarMs / 100.0f);
    setNormalised (*plugin, "Playback only", 0.0f);
    setNormalised (*plugin, "Master volume", 0.9f);
    setNormalised (*plugin, "Slot 3 volume", 0.7f);
    setPluginState (*plugin, stateWithRecorders (*plugin));
    return plugin;
}

/** Notes stay in order in every slot: the spacing minus the longest note exceeds twice the largest offset. */
constexpr int noteSpacing = 5000;

/** Short, separate notes on two channels: no note is long enough to be shaped, none is a keyswitch. */
juce::MidiBuffer phrase (int firstNote, int numNotes)
{
    juce::MidiBuffer midi;

    for (int k = 0; k < numNotes; ++k)
    {
        const auto start = 2000 + k * noteSpacing;
        const auto channel = 1 + k % 2;
        midi.addEvent (juce::MidiMessage::noteOn (channel, firstNote + k, (juce::uint8) (60 + 5 * k)), start);
        midi.addEvent (juce::MidiMessage::noteOff (channel, firstNote + k), start + 1500 + 100 * k);
    }

    return midi;
}

/** Long enough for the phrase's last event to come out of every slot's window. */
int phraseLength (int numNotes)
{
    return 2000 + numNotes * noteSpacing + (int)windowSamples + 4 * blockSize;
}

::testing::AssertionResult sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << a.getSample (c, i)
                                                     << " vs " << b.getSample (c, i);

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (HostedPluginState, EachSlotPlaysItsOwnStreamAndARestoredProjectPlaysTheSame)
{
    ASSERT_TRUE (recorderDescription().isNotEmpty());
    auto original = pluginWithRecorders();
    ASSERT_NE (original, nullptr);
    ASSERT_TRUE (messagepump::runUntil ([&] { return recordersLoaded (*original); })) << "the recorders never loaded";

    // Each slot's humanized stream, read back from its recorder.
    constexpr int numNotes = 10;
    const auto input = phrase (60, numNotes);
    TestPlayHead playHead;
    render (*original, input, phraseLength (numNotes), blockSize, &playHead);
    const auto saved = pluginState (*original);
    const auto savedTree = treeOf (saved);
    ASSERT_TRUE (savedTree.isValid());

    Events reference;

    for (const auto m : input)
        reference.push_back ({ m.samplePosition + windowSamples, juce::String::toHexString (m.data, m.numBytes, 0) });

    const auto maxOffset = (juce::int64) (timingVarMs * sampleRate / 1000.0);
    int slotsShifted = 0;

    for (int s = 0; s < numSlots; ++s)
    {
        SCOPED_TRACE ("slot " + juce::String (s));
        const auto events = recorderNotes (slotEntry (savedTree, s)["state"].toString());
        ASSERT_EQ (events.size(), reference.size());

        if (s == 0)
        {
            EXPECT_EQ (events, reference) << "the reference slot is only delayed by the window";
            continue;
        }

        // Notes are shifted as a whole by the slot's offset for that note, within the ensemble timing.
        auto shifted = false;

        for (size_t k = 0; k + 1 < events.size(); k += 2)
        {
            const auto offset = events[k].time - reference[k].time;
            EXPECT_EQ (events[k].bytes, reference[k].bytes);
            EXPECT_LE (std::abs (offset), maxOffset);
            EXPECT_EQ (events[k + 1].time - events[k].time, reference[k + 1].time - reference[k].time);
            shifted = shifted || offset != 0;
        }

        slotsShifted += shifted ? 1 : 0;
    }

    EXPECT_EQ (slotsShifted, numSlots - 1) << "every slot but the reference plays its own timing";

    // A fresh instance given the saved project. Its descriptions are handed over in another XML layout, so
    // the state it saves shows when every recorder is installed and holds its own state again.
    auto restored = createInstance (vellicorBundle(), sampleRate, blockSize);
    ASSERT_NE (restored, nullptr);
    {
        auto reformatted = savedTree.createCopy();

        for (auto slot : reformatted.getChildWithName ("RACK"))
            for (auto entry : slot)
                entry.setProperty ("description",
                                   juce::parseXML (entry["description"].toString())
                                       ->toString (juce::XmlElement::TextFormat().singleLine()),
                                   nullptr);

        setPluginState (*restored, binaryXml (reformatted));
    }

    ASSERT_TRUE (messagepump::runUntil ([&] { return pluginState (*restored) == saved; }))
        << "restored:\n"
        << treeOf (pluginState (*restored)).toXmlString() << "\nsaved:\n"
        << savedTree.toXmlString();
    EXPECT_EQ (pluginState (*restored), saved) << "saving the restored project again gives the same bytes";

    for (const auto* name : { "Window", "Ensemble timing", "Master volume", "Slot 3 volume" })
        EXPECT_EQ (findParameter (*restored, name)->getValue(), findParameter (*original, name)->getValue()) << name;

    // From a fresh start both render a new phrase alike, sample for sample, and record it alike.
    for (auto* plugin : { original.get(), restored.get() })
    {
        plugin->releaseResources();
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    const auto more = phrase (70, 6);
    TestPlayHead originalHead, restoredHead;
    const auto expected = render (*original, more, phraseLength (6), blockSize, &originalHead);
    const auto out = render (*restored, more, phraseLength (6), blockSize, &restoredHead);
    EXPECT_FALSE (isSilent (out));
    EXPECT_TRUE (sameAudio (out, expected));
    EXPECT_EQ (pluginState (*restored), pluginState (*original));
}

TEST (HostedPluginState, TwoInstancesRenderAtOnceFromTwoThreads)
{
    // Both instances share the plug-in's process-wide render pool; each renders its 16 recorders on it
    // from its own audio thread.
    auto first = pluginWithRecorders();
    auto second = pluginWithRecorders();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (messagepump::runUntil ([&] { return recordersLoaded (*first) && recordersLoaded (*second); }));

    constexpr int numNotes = 12;
    const auto input = phrase (50, numNotes);
    juce::AudioBuffer<float> firstOut, secondOut;
    TestPlayHead firstHead, secondHead;

    std::thread a ([&] { firstOut = render (*first, input, phraseLength (numNotes), 256, &firstHead); });
    std::thread b ([&] { secondOut = render (*second, input, phraseLength (numNotes), 256, &secondHead); });
    a.join();
    b.join();

    EXPECT_FALSE (isSilent (firstOut));
    EXPECT_TRUE (sameAudio (firstOut, secondOut));

    const auto firstState = treeOf (pluginState (*first));
    const auto secondState = treeOf (pluginState (*second));

    for (int s = 0; s < numSlots; ++s)
    {
        const auto events = recorderNotes (slotEntry (firstState, s)["state"].toString());
        EXPECT_EQ (events.size(), (size_t)(2 * numNotes)) << "slot " << s;
        EXPECT_TRUE (events == recorderNotes (slotEntry (secondState, s)["state"].toString())) << "slot " << s;
    }
}

TEST (HostedPluginState, DestroyedOrPreparedOnTheHostsThreadWhileLoadsArePending)
{
    // The host's thread is not the plug-in's message thread, where the loads complete. Destruction at
    // every stage of 16 pending loads neither hangs nor touches freed memory. The 16 loads take about
    // 0.3 s, and ten times that under ThreadSanitizer, so the stages are spread over that time there.
#if defined(__SANITIZE_THREAD__)
    const int delaysMs[] = { 0, 300, 1500 };
#else
    const int delaysMs[] = { 0, 0, 1, 2, 5, 10, 20, 40 };
#endif

    for (const auto delayMs : delaysMs)
    {
        auto plugin = createInstance (vellicorBundle(), sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        setPluginState (*plugin, stateWithRecorders (*plugin));
        juce::Thread::sleep (delayMs);
        plugin.reset();
    }

    // Prepare, release, render and save while the loads run; then every slot plays.
    auto plugin = pluginWithRecorders();
    ASSERT_NE (plugin, nullptr);
    juce::MidiBuffer none;

    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    for (int round = 0; ! recordersLoaded (*plugin); ++round)
    {
        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "the recorders never loaded";
        const auto size = 64 << (round % 4);
        const auto rate = round % 3 == 0 ? 48000.0 : sampleRate;
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (rate, size);
        plugin->prepareToPlay (rate, size);
        render (*plugin, none, 2 * size, size);
    }

    plugin->releaseResources();
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    TestPlayHead playHead;
    render (*plugin, phrase (40, 2), phraseLength (2), blockSize, &playHead);
    const auto state = treeOf (pluginState (*plugin));

    for (int s = 0; s < numSlots; ++s)
        EXPECT_EQ (recorderNotes (slotEntry (state, s)["state"].toString()).size(), 4u) << "slot " << s;
}
