#include "ProcessorHarness.h"

#include <map>
#include <set>
#include <utility>

using namespace vellicor;
using namespace harness;

namespace
{
using NoteKey = std::pair<int, int>; // channel 1..16, note number

/** For each channel and note, the note-ons (true) and note-offs (false) in the order they were written. */
std::map<NoteKey, std::vector<bool>> noteEventsByKey (const Stream& stream)
{
    std::map<NoteKey, std::vector<bool>> events;

    for (const auto& e : stream)
    {
        const MidiBytes m (e.bytes.data(), (int)e.bytes.size());

        if (midi::isNoteOn (m) || midi::isNoteOff (m))
            events[{ midi::channelOf (m), midi::numberOf (m) }].push_back (midi::isNoteOn (m));
    }

    return events;
}

/** 30 s of mod wheel, pitch bend and channel pressure on four channels, 8,000 events per second in all,
    and 20 notes per second among them, each held 50 ms to 1 s, never on a key that still sounds. */
Stream controllerFloodWithNotes (juce::Random& random, juce::int64 length)
{
    Stream s;
    const auto add = [&s] (juce::int64 t, const juce::MidiMessage& m) { s.push_back (timedmidi::toTimed (t, m)); };

    for (juce::int64 t = 0, k = 0; t < length; t += 6, ++k)
    {
        const auto channel = 1 + (int)(k % 4);

        switch ((k / 4) % 3)
        {
            case 0:
                add (t, juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128)));
                break;
            case 1:
                add (t, juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)));
                break;
            default:
                add (t, juce::MidiMessage::channelPressureChange (channel, random.nextInt (128)));
                break;
        }
    }

    std::map<NoteKey, juce::int64> soundingUntil;

    for (juce::int64 t = 1; t < length; t += 2400)
    {
        NoteKey key;

        do
            key = { 1 + random.nextInt (4), 36 + random.nextInt (60) };
        while (soundingUntil[key] >= t);

        const auto end = t + 2400 + random.nextInt (45600);
        soundingUntil[key] = end;
        add (t, juce::MidiMessage::noteOn (key.first, key.second, (juce::uint8) (30 + random.nextInt (90))));
        add (end, juce::MidiMessage::noteOff (key.first, key.second));
    }

    std::stable_sort (s.begin(), s.end(), [] (const Timed& a, const Timed& b) { return a.time < b.time; });
    return s;
}
} // namespace

// The look-ahead queue holds 16384 events; at a window of 5 s the flood alone is 40,000. Controllers,
// pitch bend and pressure give way, so every note-on and note-off still reaches every slot, in order,
// and no note is left hanging.
TEST (DenseMidi, AControllerFloodNeverCostsANote)
{
    constexpr double sampleRate = 48000.0;
    constexpr juce::int64 inputLength = 30 * 48000;
    globalDisabled = false;
    VellicorHostProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, 512);
    processor.prepareToPlay (sampleRate, 512);
    setParameter (processor, parameterIds::window, 5.0f);
    setParameter (processor, parameterIds::timingVar, 30.0f);

    juce::Random random (20261217);
    const auto input = controllerFloodWithNotes (random, inputLength);
    const auto expected = noteEventsByKey (input);
    // The last notes end within a second of the input's end; the window delays them 5 s more.
    const auto slots = renderSlots (processor, input, 512, inputLength + 7 * 48000);

    ASSERT_GT (expected.size(), 50u);

    for (int s = 0; s < numSlots; ++s)
    {
        const auto written = noteEventsByKey (slots[(size_t)s]);
        EXPECT_EQ (written.size(), expected.size()) << "slot " << s;

        for (const auto& [key, events] : expected)
        {
            const auto found = written.find (key);
            ASSERT_NE (found, written.end()) << "slot " << s << ", channel " << key.first << ", note " << key.second;
            EXPECT_EQ (found->second, events) << "slot " << s << ", channel " << key.first << ", note " << key.second;
        }
    }
}
