#pragma once

#include "plugins/TestPluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The built plug-ins the tests and benchmarks host, and how they are opened through JUCE's VST3
    hosting, as a DAW opens any plug-in. */
namespace testplugins
{
/** The built VellicorHost.vst3. */
juce::File vellicorBundle();

/** VhRecorder: an instrument whose saved state holds the MIDI it was sent. */
juce::File recorderBundle();

/** VhFaulty: crashes while being created when its bundle is named with "Crash", hangs with "Hang". */
juce::File faultyBundle();

/** A variant of the test plug-in (tests/plugins/TestPlugin), e.g. "VhTestSynth". */
juce::File testPluginBundle (const juce::String& variant);

/** The descriptions a bundle offers, as a DAW's scan finds them. */
juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle);

/** A fresh, unprepared instance of the bundle's first plug-in; the bundle is scanned once per process. */
std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate = 44100.0,
                                                 int blockSize = 512);
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& variant);

using Settings = TestPluginSettings;

/** Sets a test plug-in's parameters through the host side; they apply from its next block. */
void apply (juce::AudioPluginInstance& instance, const Settings& settings);
} // namespace testplugins
