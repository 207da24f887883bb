#pragma once

#include "NamedFields.h"
#include "TimedMidi.h"

/** The tests' one source of random MIDI: seeded, so a run repeats, and made up of the kinds of message
    a mix names. */
namespace randommidi
{
/** What random MIDI is made of. Each kind is drawn in proportion to its weight (0 leaves it out);
    channels are 1..channels. The defaults are the kinds the engines treat apart, on four channels. */
struct Mix
{
    int noteOns = 2;
    int noteOffs = 1;
    /** Note-ons below lowestNote, which the phrase shaping takes for keyswitches. */
    int keyswitches = 0;
    int controllers = 1;
    int pitchBends = 1;
    int channelPressures = 1;
    int keyPressures = 0;
    int programChanges = 0;
    /** A message of 12 bytes: longer than a juce::MidiMessage holds in place. */
    int systemExclusives = 0;

    int channels = 4;
    /** The notes of note-ons and note-offs; velocities are 1..127. */
    int lowestNote = 0;
    int highestNote = 127;
    int highestController = 127;
    /** Note-offs with a random release velocity instead of 0. */
    bool releaseVelocities = false;
    /** The kinds follow each other in the order above, each as often as its weight, instead of drawn. */
    bool kindsInTurn = false;
    /** The events spread evenly over the length instead of at random times. */
    bool evenlySpaced = false;

    Mix withNoteOns (int v) const { return testkit::withMember (*this, &Mix::noteOns, v); }
    Mix withNoteOffs (int v) const { return testkit::withMember (*this, &Mix::noteOffs, v); }
    Mix withKeyswitches (int v) const { return testkit::withMember (*this, &Mix::keyswitches, v); }
    Mix withControllers (int v) const { return testkit::withMember (*this, &Mix::controllers, v); }
    Mix withPitchBends (int v) const { return testkit::withMember (*this, &Mix::pitchBends, v); }
    Mix withChannelPressures (int v) const { return testkit::withMember (*this, &Mix::channelPressures, v); }
    Mix withKeyPressures (int v) const { return testkit::withMember (*this, &Mix::keyPressures, v); }
    Mix withProgramChanges (int v) const { return testkit::withMember (*this, &Mix::programChanges, v); }
    Mix withSystemExclusives (int v) const { return testkit::withMember (*this, &Mix::systemExclusives, v); }
    Mix withChannels (int v) const { return testkit::withMember (*this, &Mix::channels, v); }
    Mix withNotes (int lowest, int highest) const
    {
        return testkit::withMember (testkit::withMember (*this, &Mix::lowestNote, lowest), &Mix::highestNote, highest);
    }
    Mix withHighestController (int v) const { return testkit::withMember (*this, &Mix::highestController, v); }
    Mix withReleaseVelocities() const { return testkit::withMember (*this, &Mix::releaseVelocities, true); }
    Mix withKindsInTurn() const { return testkit::withMember (*this, &Mix::kindsInTurn, true); }
    Mix withEvenSpacing() const { return testkit::withMember (*this, &Mix::evenlySpaced, true); }

    /** Every kind a host may send, on all 16 channels: notes with release velocities, controllers,
        pitch bend, both pressures, program changes and now and then system exclusive. */
    static Mix everyKind();

    /** Notes, controllers below the channel-mode messages, and pitch bend on all 16 channels. */
    static Mix notesAndControllers();
};

/** numEvents random events at times 0..length-1, in time order. */
timedmidi::Stream events (juce::Random& random, juce::int64 length, int numEvents, const Mix& mix = {});

/** The same as one block's MIDI buffer of numSamples. */
juce::MidiBuffer block (juce::Random& random, int numSamples, int numEvents, const Mix& mix = {});
} // namespace randommidi
