#include "TortureHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace testhost;

namespace
{
constexpr double playbackRate = 48000.0;
constexpr juce::int64 leastWindow = 24000; // "Window" at its least, 0.5 s, in samples

/** Where the host's transport and "Playback only" stand from a sample on. */
struct Phase
{
    juce::int64 start;
    bool playing, playbackOnly;
};

/** One short note of the input (shorter than the long-note threshold, so no lane shapes it). */
struct Note
{
    int number;
    juce::int64 on, off;
};

juce::String hexOf (const juce::MidiMessage& m)
{
    return juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0);
}

/** "time:bytes" per event, one a line, so a failure shows where the streams part. */
std::string textOf (const RecordedEvents& events)
{
    juce::String text;

    for (const auto& e : events)
        text << juce::String (e.time) << ":" << e.bytes << "\n";

    return text.toStdString();
}

/** All-notes-off on every channel, at one sample: what every slot gets when humanizing starts or stops. */
void addAllNotesOff (RecordedEvents& events, juce::int64 time)
{
    for (int channel = 1; channel <= 16; ++channel)
        events.push_back ({ time, hexOf (juce::MidiMessage::controllerEvent (channel, 123, 0)) });
}
} // namespace

// A recorder in every other slot but only slot 0 heard: while the host is stopped with "Playback only"
// on, each slot gets the host's MIDI unchanged and undelayed; while it plays, or with "Playback only" off
// also while it is stopped, the MIDI is humanized and so comes out a window later. Each change of that
// decision sends all-notes-off on all 16 channels at the block's first sample. No MIDI leaves the plug-in.
TEST (PlaybackOnly, DecidesWhenTheSlotsGetTheHostsMidiAsItComes)
{
    const Phase phases[] = {
        { 0, false, true },      // stopped: passed on (and the first block's change from active)
        { 8192, true, true },    // playing: humanized
        { 36864, false, false }, // stopped with "Playback only" off: still humanized, no change
        { 64000, false, true },  // stopped with it on again: passed on
    };
    constexpr juce::int64 end = 68096;
    const Note notes[] = { { 60, 1000, 3000 }, { 62, 9000, 11000 }, { 64, 37000, 39000 }, { 65, 65000, 67000 } };
    constexpr juce::uint8 velocity = 100;

    // What the slots must get: humanizing runs while the host plays or "Playback only" is off, and delays
    // every event by the window; each change of that, from active at the start, sends all-notes-off.
    const auto humanizing = [] (const Phase& p) { return p.playing || ! p.playbackOnly; };
    const auto phaseAt = [&] (juce::int64 t)
    {
        return *std::prev (std::upper_bound (std::begin (phases), std::end (phases), t,
                                             [] (auto time, const Phase& p) { return time < p.start; }));
    };

    RecordedEvents expected;
    std::vector<std::pair<juce::int64, juce::int64>> sounding;
    bool wasHumanizing = true;

    for (const auto& p : phases)
    {
        if (humanizing (p) != wasHumanizing)
            addAllNotesOff (expected, p.start);

        wasHumanizing = humanizing (p);
    }

    for (const auto& n : notes)
    {
        const auto delay = humanizing (phaseAt (n.on)) ? leastWindow : 0;
        expected.push_back ({ n.on + delay, hexOf (juce::MidiMessage::noteOn (1, n.number, velocity)) });
        expected.push_back ({ n.off + delay, hexOf (juce::MidiMessage::noteOff (1, n.number)) });
        sounding.push_back ({ n.on + delay, n.off + delay });
    }

    std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.time < b.time; });

    for (const int blockSize : { 512, 64 })
    {
        SCOPED_TRACE ("block size " + juce::String (blockSize));
        torture::Instance instance (playbackRate, blockSize, torture::Rack::recorders);
        ASSERT_NE (instance.plugin, nullptr);
        auto* playbackOnly = findParameter (*instance.plugin, "Playback only");
        ASSERT_NE (playbackOnly, nullptr);
        findParameter (*instance.plugin, "Window")->setValueNotifyingHost (0.0f);

        // Only slot 0 is heard; the other recorders listen all the same.
        for (const auto slot : torture::recorderSlots)
            if (slot != 0)
                findParameter (*instance.plugin, "Slot " + juce::String (slot + 1) + " volume")
                    ->setValueNotifyingHost (0.0f);

        juce::AudioBuffer<float> output (2, (int)end);
        const auto* phase = std::begin (phases);

        for (juce::int64 start = 0; start < end; start += blockSize)
        {
            if (phase + 1 != std::end (phases) && start >= (phase + 1)->start)
                ++phase;

            if (start == phase->start)
            {
                instance.playHead.playing = phase->playing;
                playbackOnly->setValueNotifyingHost (phase->playbackOnly ? 1.0f : 0.0f);
            }

            juce::MidiBuffer midi;

            for (const auto& n : notes)
            {
                if (n.on >= start && n.on < start + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n.number, velocity), (int)(n.on - start));

                if (n.off >= start && n.off < start + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOff (1, n.number), (int)(n.off - start));
            }

            const auto& out = instance.process (blockSize, midi);
            ASSERT_TRUE (midi.isEmpty()) << "MIDI left the plug-in at " << start;

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, (int)start, out, ch, 0, blockSize);
        }

        for (const auto slot : torture::recorderSlots)
            EXPECT_EQ (textOf (recordedEvents (*instance.plugin, slot)), textOf (expected)) << "slot " << slot;

        // The recorder plays 0.25 * velocity / 127 on the left and 0.25 * note / 127 on the right while a
        // note sounds, from its note-on up to its note-off.
        int mismatches = 0;

        for (int i = 0; i < (int)end && mismatches < 10; ++i)
        {
            float left = 0.0f, right = 0.0f;

            for (size_t k = 0; k < sounding.size(); ++k)
            {
                if (i >= sounding[k].first && i < sounding[k].second)
                {
                    left = 0.25f * (float)velocity / 127.0f;
                    right = 0.25f * (float)notes[k].number / 127.0f;
                }
            }

            if (output.getSample (0, i) != left || output.getSample (1, i) != right)
            {
                ++mismatches;
                ADD_FAILURE() << "sample " << i << ": " << output.getSample (0, i) << ", " << output.getSample (1, i)
                              << " instead of " << left << ", " << right;
            }
        }
    }
}
