/*
 * Renders the tone sample by sample: each MIDI event is applied at its sample position through
 * handle, and then the sine and DC offsets for that sample are added to the buffer.
 */
#include "TestTone.h"

#include <cmath>

void TestTone::handle (const juce::MidiMessage& message)
{
    if (message.isNoteOn())
    {
        note = message.getNoteNumber();
        // Velocity 127 gives 0.25, and 64 gives about 0.126.
        amplitude = 0.25f * (float)message.getVelocity() / 127.0f;
        phaseIncrement = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / sampleRate;
    }
    else if ((message.isNoteOff() && message.getNoteNumber() == note) || message.isAllNotesOff())
    {
        note = -1;
    }
}

void TestTone::addTo (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      const TestPluginSettings& settings)
{
    auto event = midi.cbegin();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Events at or before sample i take effect before it is computed.
        for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
            handle ((*event).getMessage());

        auto tone = 0.0f;

        if (note >= 0)
        {
            tone = amplitude * (float)std::sin (phase);
            // Phase is never reset, so it carries across notes and blocks.
            phase += phaseIncrement;
        }

        for (int step = 0; step < settings.cost; ++step)
            work = work * 0.999f + 0.001f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer (c)[i] += c == 0 ? settings.dcLeft + tone : settings.dcRight + 0.5f * tone;
    }

    // Events beyond the block's last sample still update the note state for the next block.
    for (; event != midi.cend(); ++event)
        handle ((*event).getMessage());
}
