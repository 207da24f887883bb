#pragma once

#include "Common/Constants.h"
#include "Common/MidiBytes.h"
#include "Rack/OutOfProcessScanner.h"
#include "Rack/PluginListStore.h"
#include "Rack/RenderPool.h"
#include "Rack/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vellicor
{
/** The 16 slots of hosted instrument and insert plug-ins that play the humanized slot streams.

    Each slot with an instrument renders it on the slot's MIDI and runs its insert on the result; the
    slots are added into the output with per-slot gain ramps, then the master ramp is applied. Slots
    render one after another on the audio thread or spread over the process-wide RenderPool.

    Hosted plug-ins arrive through asynchronous loads (loadPluginAsync) and restoring (restoreState),
    both completed on the message thread; saveState writes each slot's plug-in descriptions and states.

    Threads: the audio thread calls process and setNonRealtime and only tries the lock. prepare, release,
    saveState and restoreState run on whichever thread the host uses; loading and setPlugin run on the
    message thread. Wherever the host's thread and the message thread meet (prepare, saving,
    destruction), the message manager lock is taken first and the rack lock second, never the other
    way round: hosted plug-ins take the message manager lock themselves when they are prepared, asked
    for their state or destroyed.
*/
class InstrumentRack : public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    enum class PluginRole : int
    {
        instrument = 0,
        insert = 1
    };

    /** Receives a load's error text, empty on success; called at most once, on the message thread, and
        never once the rack is gone. */
    using LoadCallback = std::function<void (const juce::String&)>;

    /** How long an insert that came up without any buses waits for its second attempt. */
    static constexpr int insertRetryDelayMs = 1500;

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
    /** Renders every slot that holds an instrument on its MIDI (slotMidi: numSlots buffers) and adds the
        slots into output, which block processing has cleared. Silent when the lock is busy or the rack
        is unprepared; the note-offs and all-notes-off of such a block reach the plug-ins at the start
        of the next block that renders. */
    void process (juce::AudioBuffer<float>& output, juce::MidiBuffer* slotMidi, juce::AudioPlayHead* playHead);

    /** Installs instance (which may be empty) in the slot's role, prepares it when the rack is
        prepared, tells the listeners, then deletes the instance it replaced. Message thread. */
    void setPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance);
    void unloadPlugin (int slotIndex, PluginRole role);

    /** Creates the described plug-in and installs it in the slot's role, then calls onDone. Returns at
        once; message thread. */
    void loadPluginAsync (int slotIndex, PluginRole role, const juce::PluginDescription& description,
                          LoadCallback onDone);

    /** Appends one "SLOT" node per slot to an empty "RACK" tree. A restored entry whose plug-in is not
        (or not yet) installed is written back as it was restored. Any thread but the audio thread. */
    void saveState (juce::ValueTree& rackTree);
    /** Appends an entry of type tag with the instance's description and state, or nothing for null. */
    static void writeInstance (juce::ValueTree& slotTree, const juce::Identifier& tag,
                               juce::AudioPluginInstance* instance);
    /** Posts a load for every usable entry of a "RACK" tree; returns without waiting. Slots and roles
        without one keep what they hold. Any thread but the audio thread. */
    void restoreState (const juce::ValueTree& rackTree);

    static void renderSlotJob (void* context, int item, int numSamples, void* element);

    /** The plug-in list window's record of the file it is scanning, beside the settings file. */
    juce::File getDeadMansPedalFile() const { return settings->getDeadMansPedalFile(); }

private:
    // Taken by the destructor and let go only after every other member is gone: the format manager's
    // formats receive the pending creation messages, and hosted plug-ins, the settings file and the
    // weak-reference master are all used from the message thread.
    std::optional<juce::MessageManagerLock> destructionLock;

public:
    std::atomic<bool> multicore { true };
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    std::unique_ptr<SettingsFile> settings;
    juce::CriticalSection lock;
    std::array<Slot, numSlots> slots;
    std::atomic<float> masterGain { 1.0f };
    float lastMasterGain = 1.0f;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
    bool nonRealtime = false;
    std::shared_ptr<RenderPool> renderPool;

    /** Room every slot's MIDI buffer keeps: 4096 bytes for the block's events plus every release a
        silent block can hold back. */
    static constexpr int maxHeldReleaseEvents = midi::numChannels * midi::numNotes + midi::numChannels;
    static constexpr int shortMidiEventBytes = 3 + 4 + 2; // data, position, size
    static constexpr size_t midiReserveBytes = 4096 + (size_t)(maxHeldReleaseEvents * shortMidiEventBytes);

private:
    friend class VellicorHostProcessor; // restores the legacy single-instrument entry

    /** A restored entry, kept until its slot and role get a plug-in, are cleared or are restored again.
        restoreId tells the loads of one restore from those of an earlier one. */
    struct KeptEntry
    {
        juce::ValueTree entry;
        std::uint64_t restoreId = 0;
    };

    /** Any install clears the slot role's kept entry, except a restored load's, which clears only the
        entry it was restored from. */
    static constexpr std::uint64_t notRestored = 0;

    /** The known-plug-in list changed (a scan, the list window): write "pluginList" at once. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void loadPluginAttempt (int slotIndex, PluginRole role, const juce::PluginDescription& description,
                            LoadCallback onDone, int attempt, std::uint64_t restoreId);
    void installPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance,
                        std::uint64_t restoreId);
    void restoreInstance (int slotIndex, PluginRole role, const juce::ValueTree& entry);
    static LoadCallback stateApplier (juce::WeakReference<InstrumentRack> rack, int slotIndex, PluginRole role,
                                      juce::String stateText);
    juce::AudioPluginInstance* pluginAt (int slotIndex, PluginRole role) const;

    /** Note-offs (velocity + 1, 0 for none) and all-notes-off per channel that silent blocks held back
        for one slot. Audio thread only; fixed size, so holding releases never allocates. */
    struct HeldReleases
    {
        std::array<std::array<std::uint8_t, midi::numNotes>, midi::numChannels> noteOffs {};
        std::array<bool, midi::numChannels> allNotesOff {};
        bool any = false;
    };

    void prepareSlot (Slot& slot, PluginRole role);
    void renderSlot (int slotIndex, int numSamples, const juce::MidiBuffer& source);
    void holdReleases (const juce::MidiBuffer* slotMidi, int numSamples);
    void addHeldReleases (int slotIndex, juce::MidiBuffer& midi);

    std::unique_ptr<PluginListStore> pluginListStore;
    std::array<HeldReleases, numSlots> heldReleases;
    /** Start, inside the host's block, of the piece being rendered: blocks longer than blockSize are
        rendered in pieces. Written by process before the slots render. */
    int renderOffset = 0;

    // Per slot and role; guarded by keptEntriesLock, which is taken last and holds no other lock.
    std::array<std::array<KeptEntry, 2>, numSlots> keptEntries;
    std::uint64_t lastRestoreId = notRestored;
    juce::CriticalSection keptEntriesLock;

    // Cleared by the destructor while it holds the message thread still. Its shared pointer is made by the
    // constructor, so weak references taken on the host's thread and on the message thread never race to
    // create it.
    juce::WeakReference<InstrumentRack>::Master masterReference;
    friend class juce::WeakReference<InstrumentRack>;

    JUCE_DECLARE_NON_COPYABLE (InstrumentRack)
};
} // namespace vellicor
