#include "RandomMidi.h"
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
                auto midi = randommidi::block (random, blockSize, 40, randommidi::Mix::notesAndControllers());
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
