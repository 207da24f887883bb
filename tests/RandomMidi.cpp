/*
 * Builds seeded random MIDI for tests from a Mix of weights. For each event, events draws in
 * order: a time (unless evenly spaced), a channel, a kind (unless kinds take turns) and then the
 * message's data bytes. It then sorts the events by time, and block copies them into a
 * juce::MidiBuffer. Each draw consumes the shared juce::Random, so any change to which draws are
 * made, or to their order, changes every later event for a given seed.
 */
#include "RandomMidi.h"

namespace randommidi
{
namespace
{
// A fixed message; drawing it takes nothing from the random generator.
const juce::uint8 systemExclusiveBytes[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x01, 0xF7 };

enum class Kind
{
    noteOn,
    noteOff,
    keyswitch,
    controller,
    pitchBend,
    channelPressure,
    keyPressure,
    programChange,
    systemExclusive
};

/** The kind that the index-th of the weights' total places falls on. */
Kind kindAt (const Mix& mix, int index)
{
    const std::pair<int, Kind> weights[] = {
        { mix.noteOns, Kind::noteOn },
        { mix.noteOffs, Kind::noteOff },
        { mix.keyswitches, Kind::keyswitch },
        { mix.controllers, Kind::controller },
        { mix.pitchBends, Kind::pitchBend },
        { mix.channelPressures, Kind::channelPressure },
        { mix.keyPressures, Kind::keyPressure },
        { mix.programChanges, Kind::programChange },
        { mix.systemExclusives, Kind::systemExclusive },
    };

    for (const auto& [weight, kind] : weights)
    {
        if (index < weight)
            return kind;

        index -= weight;
    }

    jassertfalse;
    return Kind::noteOn;
}

int totalWeight (const Mix& mix)
{
    return mix.noteOns + mix.noteOffs + mix.keyswitches + mix.controllers + mix.pitchBends + mix.channelPressures +
           mix.keyPressures + mix.programChanges + mix.systemExclusives;
}

// Where a message has two random data bytes, the second is drawn first: the recorded golden streams
// were made from this order.
juce::MidiMessage message (juce::Random& random, const Mix& mix, Kind kind, int channel)
{
    // The lambda draws only when it is called, so for a note-on the velocity is drawn before the
    // note. The note lies in lowestNote..highestNote, both ends included.
    const auto note = [&] { return mix.lowestNote + random.nextInt (mix.highestNote - mix.lowestNote + 1); };

    switch (kind)
    {
        case Kind::noteOn:
        {
            const auto velocity = (juce::uint8) (1 + random.nextInt (127));
            return juce::MidiMessage::noteOn (channel, note(), velocity);
        }
        case Kind::noteOff:
        {
            // Without release velocities only the note is drawn, so this case takes one draw fewer
            // from the generator.
            if (! mix.releaseVelocities)
                return juce::MidiMessage::noteOff (channel, note());

            const auto velocity = (juce::uint8)random.nextInt (128);
            return juce::MidiMessage::noteOff (channel, note(), velocity);
        }
        case Kind::keyswitch:
        {
            jassert (mix.lowestNote > 0);
            const auto velocity = (juce::uint8) (1 + random.nextInt (127));
            // Keyswitch notes are 0..lowestNote-1; nextInt needs a positive bound, which is why
            // the assertion above requires lowestNote > 0.
            return juce::MidiMessage::noteOn (channel, random.nextInt (mix.lowestNote), velocity);
        }
        case Kind::controller:
        {
            const auto value = random.nextInt (128);
            // The value is drawn before the controller number, which is 0..highestController.
            return juce::MidiMessage::controllerEvent (channel, random.nextInt (mix.highestController + 1), value);
        }
        case Kind::pitchBend:
            // The full 14-bit pitch-wheel range, 0..16383.
            return juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
        case Kind::channelPressure:
            return juce::MidiMessage::channelPressureChange (channel, random.nextInt (128));
        case Kind::keyPressure:
        {
            const auto value = random.nextInt (128);
            return juce::MidiMessage::aftertouchChange (channel, random.nextInt (128), value);
        }
        case Kind::programChange:
            return juce::MidiMessage::programChange (channel, random.nextInt (128));
        case Kind::systemExclusive:
            break;
    }

    return juce::MidiMessage (systemExclusiveBytes, (int)sizeof (systemExclusiveBytes));
}
} // namespace

Mix Mix::everyKind()
{
    // The weights total 45, so about one event in 45 is system exclusive; keyswitches keep their
    // default of 0.
    return Mix()
        .withNoteOns (12)
        .withNoteOffs (8)
        .withControllers (8)
        .withPitchBends (4)
        .withChannelPressures (4)
        .withKeyPressures (4)
        .withProgramChanges (4)
        .withSystemExclusives (1)
        .withChannels (16)
        .withReleaseVelocities();
}

Mix Mix::notesAndControllers()
{
    // Together with the default weights this gives noteOns 1, noteOffs 1, controllers 1,
    // pitchBends 1 and channel pressure 0, a total of 4.
    return Mix().withNoteOns (1).withChannelPressures (0).withChannels (16).withHighestController (119);
}

timedmidi::Stream events (juce::Random& random, juce::int64 length, int numEvents, const Mix& mix)
{
    const auto total = totalWeight (mix);
    jassert (total > 0 && length > 0);
    timedmidi::Stream s;

    for (int i = 0; i < numEvents; ++i)
    {
        // Evenly spaced, a length of 100 with 3 events gives times 0, 33 and 66. Otherwise
        // nextDouble lies in [0,1), so the truncated time stays within 0..length-1.
        const auto t = mix.evenlySpaced ? (juce::int64)i * length / numEvents
                                        : (juce::int64) (random.nextDouble() * (double)length);
        const auto channel = 1 + random.nextInt (mix.channels);
        // Taking turns, index i % total cycles through the kinds; with total 6, event 6 is a
        // note-on again.
        const auto kind = kindAt (mix, mix.kindsInTurn ? i % total : random.nextInt (total));
        s.push_back (timedmidi::toTimed (t, message (random, mix, kind, channel)));
    }

    return timedmidi::sortedByTime (std::move (s));
}

juce::MidiBuffer block (juce::Random& random, int numSamples, int numEvents, const Mix& mix)
{
    juce::MidiBuffer midi;

    // Each event's time becomes its sample position in the buffer, because numSamples was passed
    // as the stream length.
    for (const auto& e : events (random, numSamples, numEvents, mix))
        midi.addEvent (e.bytes.data(), (int)e.bytes.size(), (int)e.time);

    return midi;
}
} // namespace randommidi
