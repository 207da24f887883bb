#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The 16 slots of hosted instrument and insert plug-ins that play the humanized slot streams.

    This first version holds the slots and the gains that block processing writes, but hosts nothing
    yet: prepare and release only track the prepared state and process leaves the output silent.
*/
class InstrumentRack : public juce::ChangeBroadcaster
{
public:
    static constexpr int numSlots = 16;

    enum class PluginRole : int
    {
        instrument = 0,
        insert = 1
    };

    struct Slot
    {
        std::unique_ptr<juce::AudioPluginInstance> instrument;
        std::unique_ptr<juce::AudioPluginInstance> insert;
        juce::AudioBuffer<float> instrumentBuffer;
        juce::AudioBuffer<float> insertBuffer;
        juce::MidiBuffer midi;
        std::atomic<float> gain { 1.0f };
        float lastGain = 1.0f;
    };

    InstrumentRack();
    ~InstrumentRack() override;

    void prepare (double newSampleRate, int newBlockSize, bool isNonRealtime);
    void release();
    /** Hands the host's offline flag to the hosted plug-ins if the lock is free at once; returns whether
        it was taken, so block processing can try again in the next block. */
    bool setNonRealtime (bool isNonRealtime);
    void process (juce::AudioBuffer<float>& output, juce::MidiBuffer* slotMidi, juce::AudioPlayHead* playHead);

    /** Appends one "SLOT" node per slot to an empty "RACK" tree. */
    void saveState (juce::ValueTree& rackTree);
    void restoreState (const juce::ValueTree& rackTree);

    std::atomic<bool> multicore { true };
    juce::CriticalSection lock;
    std::array<Slot, numSlots> slots;
    std::atomic<float> masterGain { 1.0f };
    float lastMasterGain = 1.0f;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
    bool nonRealtime = false;

private:
    JUCE_DECLARE_NON_COPYABLE (InstrumentRack)
};
