#pragma once

#include "Common/Constants.h"
#include "Rack/HeldReleases.h"
#include "Rack/RackSlot.h"
#include "Rack/RenderPool.h"

#include <array>
#include <atomic>
#include <memory>

namespace vellicor
{
/** The rack's 16 slots and how one block is rendered from them.

    Each slot with an instrument renders it on the slot's MIDI and runs its insert on the result, one
    slot after another on the audio thread or spread over the process-wide RenderPool; the slots are
    added into the output with per-slot gain ramps, then the master ramp is applied.

    Threads: the audio thread calls process and setNonRealtime, which only try the lock, and the per-block
    setters. prepare, release and exchange wait for the lock; the callers keep them off the audio thread
    and take the message manager lock first where the message thread may be waiting for the rack lock.
*/
class RackRenderer
{
public:
    /** Every slot's MIDI buffer keeps room for 4096 bytes of the block's events plus every release that
        silent blocks can hold back, so neither grows on the audio thread. */
    static constexpr int shortMidiEventBytes = 3 + 4 + 2; // data, position, size
    static constexpr size_t midiReserveBytes = 4096 + (size_t)(HeldReleases::maxEventsPerSlot * shortMidiEventBytes);

    /** Takes a share of the process-wide render pool. */
    RackRenderer();
    ~RackRenderer();

    void prepare (double newSampleRate, int newBlockSize, bool isNonRealtime);
    void release();

    /** Hands the host's offline flag to the hosted plug-ins if the lock is free at once; returns whether
        it was taken. Audio thread. */
    bool setNonRealtime (bool isNonRealtime);

    /** Renders every slot that holds an instrument on its MIDI (slotMidi: numSlots buffers) and adds the
        slots into output, which the caller has cleared. Silent when the lock is busy or the renderer is
        unprepared; the note-offs and all-notes-off of such a block reach the plug-ins at the start of
        the next block that renders. Audio thread. */
    void process (juce::AudioBuffer<float>& output, const juce::MidiBuffer* slotMidi, juce::AudioPlayHead* playHead);

    // Block processing's values for the next process call; any host thread that runs block processing.
    void setSlotGain (int slotIndex, float gain) noexcept { slots[(size_t)slotIndex].gain.store (gain); }
    void setMasterGain (float gain) noexcept { masterGain.store (gain); }
    void setMulticore (bool shouldUsePool) noexcept { multicore.store (shouldUsePool); }

    /** Puts instance (which may be empty) in the slot's role under the lock, laid out and, when the
        renderer is prepared, prepared; returns the instance it replaced, released but not deleted. */
    std::unique_ptr<juce::AudioPluginInstance> exchange (int slotIndex, PluginRole role,
                                                         std::unique_ptr<juce::AudioPluginInstance> instance);

    /** Releases every hosted instance, slot by slot, the instrument before the insert. */
    void releaseAllPlugins();

    /** Read without the lock, on the message thread, where instances are exchanged. */
    const std::array<RackSlot, numSlots>& getSlots() const noexcept { return slots; }
    juce::AudioPluginInstance* pluginAt (int slotIndex, PluginRole role) const noexcept
    {
        return slots[(size_t)slotIndex].pluginAt (role);
    }

    /** The values of the last prepare (44100 Hz and 512 samples before the first); they change only
        while prepare holds the message thread still. */
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    friend struct RackTestAccess;

    /** The pool's work for one process call: renders slot item for the piece from that slot's MIDI and
        applies the slot's gain ramp to what it rendered, carrying the ramp on to the next piece. */
    class SlotRenderTask : public RenderPool::Task
    {
    public:
        SlotRenderTask (RackRenderer& rendererToUse, const juce::MidiBuffer* slotMidiToUse,
                        const float* incrementsToUse, float* rampGainsToUse, int numOutputChannelsToUse)
            : renderer (rendererToUse)
            , slotMidi (slotMidiToUse)
            , increments (incrementsToUse)
            , rampGains (rampGainsToUse)
            , numOutputChannels (numOutputChannelsToUse)
        {
        }

        void perform (int item, RenderPool::Piece piece) override;

    private:
        RackRenderer& renderer;
        const juce::MidiBuffer* const slotMidi;
        /** Per slot; the thread that renders a slot is the only one that touches its entries. */
        const float* const increments;
        float* const rampGains;
        const int numOutputChannels;
    };

    void prepareSlot (RackSlot& slot, PluginRole role);
    /** Renders one piece of the host's block into the slot's instrument buffer (from its sample 0). */
    void renderSlot (int slotIndex, RenderPool::Piece piece, const juce::MidiBuffer& source);
    /** Multiplies the rendered samples of the slot's buffer that the mix reads by the ramp from startGain,
        stepping by increment per sample; returns where the ramp ends. Rendering in parallel takes the
        multiplications off the audio thread, and the samples come out as the mix would compute them. */
    float applyGainRamp (int slotIndex, int numSamples, float startGain, float increment, int numOutputChannels);

    // Guards the slots' instances, buffers and MIDI storage and the four prepared values below.
    juce::CriticalSection lock;
    std::array<RackSlot, numSlots> slots;
    /** Target linear master gain: written by block processing, read by process. */
    std::atomic<float> masterGain { 1.0f };
    /** May process use the render pool: written by block processing, read by process. */
    std::atomic<bool> multicore { true };
    float lastMasterGain = 1.0f; // process only
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
    bool nonRealtime = false;
    HeldReleases heldReleases; // process only
    // Released before the slots go: the last rack in the process stops the workers.
    std::shared_ptr<RenderPool> renderPool;

    JUCE_DECLARE_NON_COPYABLE (RackRenderer)
};
} // namespace vellicor
