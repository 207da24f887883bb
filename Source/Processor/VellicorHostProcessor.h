#pragma once

#include "Common/Constants.h"
#include "Common/ParameterIds.h"
#include "Engine/LaneCurve.h"
#include "Engine/SlotEngine.h"
#include "Processor/MonitorCapture.h"
#include "Processor/Parameters.h"
#include "Rack/InstrumentRack.h"
#include "Rack/MessageThreadLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace vellicor
{
/** Switches humanizing off in every instance of the process at once; false at load and never saved.
    Any thread: the editor's enable button toggles it, block processing reads it once per block. */
extern std::atomic<bool> globalDisabled;

/** The plug-in's audio processor: parameters, the 16 slot engines, the shared lane curves, the rack
    and the monitor capture all hang off it. */
class VellicorHostProcessor : public juce::AudioProcessor
{
public:
    VellicorHostProcessor();
    ~VellicorHostProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The text a lane curve is saved as: "position:value:curvature" per point, joined by ",". */
    static juce::String curveToText (const std::vector<CurvePoint>& points);
    /** Reads a saved lane curve text; pieces that are not three fields are skipped. */
    static std::vector<CurvePoint> curveFromText (const juce::String& text);

private:
    /** Held while the processor is built and while it is destroyed, which hosts do on a thread of their
        own: nothing the message thread runs meets the processor half built or half gone (the parameter
        tree's timer starts before the tree has its parameters, and may fire at once). Declared first,
        so it is let go after the last member has gone. */
    std::optional<MessageThreadLock> lifecycleLock { std::in_place };

public:
    // Members in this order: the rack (and every hosted plug-in) goes before the engines and the
    // parameter tree. The editor's panels reach the first five and slotMidi.

    /** Any thread: the tree has its own lock, and the raw values behind it are atomics. */
    juce::AudioProcessorValueTreeState parameters;
    /** Audio thread (prepare resets them, never while a block runs). */
    std::vector<std::unique_ptr<SlotEngine>> engines;
    /** Audio and message thread, each access under the curve's own spin lock. */
    std::array<LaneCurve, numLanes> laneCurves;
    /** Audio and message thread, behind the rack's own lock. */
    InstrumentRack rack;
    /** Audio thread writes, the monitor tab reads: atomics and a single-producer single-consumer ring. */
    MonitorCapture monitor;

private:
    friend struct ProcessorTestAccess;

    /** The seven raw values of one lane, in the order of its parameters. */
    struct LaneParameters
    {
        std::atomic<float>* on = nullptr;
        std::atomic<float>* cc = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* min = nullptr;
        std::atomic<float>* max = nullptr;
        std::atomic<float>* glide = nullptr;
        std::atomic<float>* variation = nullptr;
    };

    // Raw parameter values, looked up once by the constructor so the audio thread never searches by ID;
    // the pointers never change after it, the values behind them are the tree's atomics.
    std::atomic<float>* windowParam = nullptr;
    std::atomic<float>* thresholdParam = nullptr;
    std::atomic<float>* playbackOnlyParam = nullptr;
    std::atomic<float>* timingVarParam = nullptr;
    std::atomic<float>* phraseOnParam = nullptr;
    std::atomic<float>* phraseCcParam = nullptr;
    std::atomic<float>* phraseGapParam = nullptr;
    std::atomic<float>* phraseSilenceParam = nullptr;
    std::atomic<float>* phraseOctaveParam = nullptr;
    std::atomic<float>* phraseLowParam = nullptr;
    std::atomic<float>* phraseVariationParam = nullptr;
    std::atomic<float>* phraseDepthCcParam = nullptr;
    std::atomic<float>* phraseDepthScaleParam = nullptr;
    std::atomic<float>* phraseRateCcParam = nullptr;
    std::atomic<float>* phraseRateScaleParam = nullptr;
    /** Audio thread only: whether the previous block humanized. */
    bool wasActive = true;
    std::atomic<float>* masterVolParam = nullptr;
    std::atomic<float>* multicoreParam = nullptr;
    std::array<std::atomic<float>*, numSlots> slotVolumeParams {};
    std::array<LaneParameters, numLanes> laneParams {};

public:
    /** Audio thread only: each slot's humanized MIDI of the current block, which the rack renders. */
    std::array<juce::MidiBuffer, numSlots> slotMidi;

private:
    /** Audio thread only: the host's offline flag as the rack last took it. */
    bool lastNonRealtime = false;

    /** The engines' copies of the parameters, window (seconds) given, into every engine. */
    void copyParametersToEngines (float window);
    void sendAllNotesOff();
    void buildMonitoredControllers (MonitorCapture::ControllerFlags& flags) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellicorHostProcessor)
};
} // namespace vellicor
