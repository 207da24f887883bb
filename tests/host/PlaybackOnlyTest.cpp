#include "TestHost.h"

#include <gtest/gtest.h>

using namespace testhost;

// As a DAW sees the plug-in with an empty rack: stopped or playing, humanizing or passing the MIDI on,
// it renders silence and sends no MIDI back, whatever the block size and however dense the input.
TEST (PlaybackOnly, SilentAndNoMidiOutStoppedOrPlaying)
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlock = 2048;
    auto plugin = createInstance (vellicorBundle(), sampleRate, maxBlock);
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->producesMidi());

    auto* playbackOnly = findParameter (*plugin, "Playback only");
    ASSERT_NE (playbackOnly, nullptr);
    playbackOnly->setValueNotifyingHost (1.0f);

    TestPlayHead playHead;
    playHead.sampleRate = sampleRate;
    plugin->setPlayHead (&playHead);

    juce::Random random (811);
    const auto channels = plugin->getTotalNumOutputChannels();

    for (bool playing : { false, true, false, true })
    {
        playHead.playing = playing;

        for (int blockSize : { 1, 7, 64, 333, 1024, maxBlock })
        {
            juce::AudioBuffer<float> audio (channels, blockSize);

            for (int b = 0; b < 24; ++b)
            {
                audio.clear();
                juce::MidiBuffer midi;

                for (int i = 0; i < 40; ++i)
                {
                    const auto pos = random.nextInt (blockSize);
                    const auto ch = 1 + random.nextInt (16);

                    switch (random.nextInt (4))
                    {
                        case 0:
                            midi.addEvent (juce::MidiMessage::noteOn (ch, random.nextInt (128), (juce::uint8)100), pos);
                            break;
                        case 1:
                            midi.addEvent (juce::MidiMessage::noteOff (ch, random.nextInt (128)), pos);
                            break;
                        case 2:
                            midi.addEvent (
                                juce::MidiMessage::controllerEvent (ch, random.nextInt (120), random.nextInt (128)),
                                pos);
                            break;
                        default:
                            midi.addEvent (juce::MidiMessage::pitchWheel (ch, random.nextInt (16384)), pos);
                            break;
                    }
                }

                plugin->processBlock (audio, midi);
                playHead.timeInSamples += blockSize;

                ASSERT_TRUE (midi.isEmpty()) << "playing " << playing << ", block " << blockSize;
                ASSERT_TRUE (allFinite (audio));
                ASSERT_TRUE (isSilent (audio)) << "playing " << playing << ", block " << blockSize;
            }
        }
    }

    plugin->setPlayHead (nullptr);
}
