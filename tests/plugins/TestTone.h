#pragma once

#include "plugins/TestPluginSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The test plug-ins' instrument: while a note sounds, a sine at the note's pitch with amplitude
    0.25 * velocity / 127, on channel 0 and at half that on every further channel, plus a constant
    dcLeft on channel 0 and dcRight on the others, as the settings give them. A note ends with its own
    note-off or all notes off. cost adds that many steps of busy work per sample, for benchmarks. */
class TestTone
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }

    /** Adds the tone to every channel of buffer, each event of midi taking effect at its sample. */
    void addTo (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const TestPluginSettings& settings);

private:
    void handle (const juce::MidiMessage& message);

    double sampleRate = 44100.0;
    int note = -1;
    float amplitude = 0.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    float work = 0.0f;
};
