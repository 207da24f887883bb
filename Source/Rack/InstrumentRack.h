#pragma once

#include "Common/Constants.h"
#include "Rack/PluginCatalogue.h"
#include "Rack/PluginLoader.h"
#include "Rack/RackRenderer.h"
#include "Rack/RackSlot.h"
#include "Rack/SavedRack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>

namespace vellicor
{
/** The 16 slots of hosted instrument and insert plug-ins that play the humanized slot streams: the face
    that the processor and the editor use.

    Its parts: RackRenderer holds the slots and renders each block from them; PluginLoader creates hosted
    plug-ins asynchronously and hands them to setPlugin; SavedRack writes and restores the "RACK" tree;
    PluginCatalogue holds the format manager, the known-plug-in list and the settings file.

    Threads: the audio thread calls process and setNonRealtime and only tries the lock. prepare, release,
    saveState and restoreState run on whichever thread the host uses; loading and setPlugin run on the
    message thread. Hosted plug-ins are prepared, released and asked for their state on the message
    thread, the host's thread waiting for it (VST3 wants those calls there). Wherever the host's thread and the
    message thread meet (release, destruction), the message manager lock is taken first and the rack
    lock second, never the other way round: hosted plug-ins take the message manager lock themselves
    when they are destroyed.
*/
class InstrumentRack : public juce::ChangeBroadcaster
{
public:
    using PluginRole = vellicor::PluginRole;
    using Slot = RackSlot;
    using LoadCallback = PluginLoader::LoadCallback;

    /** How long an insert that came up without any buses waits for its second attempt. */
    static constexpr int insertRetryDelayMs = PluginLoader::insertRetryDelayMs;

    InstrumentRack();
    ~InstrumentRack() override;

    //==================================================================================================
    // The host's threads

    void prepare (double newSampleRate, int newBlockSize, bool isNonRealtime);
    void release();
    /** Hands the host's offline flag to the hosted plug-ins if the lock is free at once; returns whether
        it was taken, so block processing can try again in the next block. Audio thread. */
    bool setNonRealtime (bool isNonRealtime) { return renderer.setNonRealtime (isNonRealtime); }
    /** Renders every slot that holds an instrument on its MIDI (slotMidi: numSlots buffers) and adds the
        slots into output, which block processing has cleared. Silent when the lock is busy or the rack
        is unprepared; the note-offs and all-notes-off of such a block reach the plug-ins at the start
        of the next block that renders. Audio thread. */
    void process (juce::AudioBuffer<float>& output, const juce::MidiBuffer* slotMidi, juce::AudioPlayHead* playHead)
    {
        renderer.process (output, slotMidi, playHead);
    }

    // Block processing's values for the next process call (linear gains; may the pool be used).
    void setSlotGain (int slotIndex, float gain) noexcept { renderer.setSlotGain (slotIndex, gain); }
    void setMasterGain (float gain) noexcept { renderer.setMasterGain (gain); }
    void setMulticore (bool shouldUsePool) noexcept { renderer.setMulticore (shouldUsePool); }

    /** Appends one "SLOT" node per slot to an empty "RACK" tree. A restored entry whose plug-in is not
        (or not yet) installed is written back as it was restored. Any thread but the audio thread. */
    void saveState (juce::ValueTree& rackTree) { savedRack.save (rackTree); }
    /** Appends an entry of type tag with the instance's description and state, or nothing for null. */
    static void writeInstance (juce::ValueTree& slotTree, const juce::Identifier& tag,
                               juce::AudioPluginInstance* instance)
    {
        SavedRack::writeInstance (slotTree, tag, instance);
    }
    /** Posts a load for every usable entry of a "RACK" tree; returns without waiting. Slots and roles
        without one keep what they hold. Any thread but the audio thread. */
    void restoreState (const juce::ValueTree& rackTree) { savedRack.restore (rackTree); }

    //==================================================================================================
    // The message thread

    /** Installs instance (which may be empty) in the slot's role, prepares it when the rack is
        prepared, tells the listeners, then deletes the instance it replaced. */
    void setPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance);
    void unloadPlugin (int slotIndex, PluginRole role);

    /** Creates the described plug-in and installs it in the slot's role, then calls onDone. Returns at
        once. */
    void loadPluginAsync (int slotIndex, PluginRole role, const juce::PluginDescription& description,
                          LoadCallback onDone);

    /** The slots as the editor reads them, without the lock: their instances change only in setPlugin,
        which tells the listeners before it deletes a replaced one. */
    const std::array<Slot, numSlots>& slots() const noexcept { return renderer.getSlots(); }

    juce::AudioPluginFormatManager& formatManager() noexcept { return catalogue.getFormatManager(); }
    juce::KnownPluginList& knownPlugins() noexcept { return catalogue.getKnownPlugins(); }
    SettingsFile& settings() noexcept { return catalogue.getSettings(); }
    /** The plug-in list window's record of the file it is scanning, beside the settings file. */
    juce::File getDeadMansPedalFile() const { return catalogue.getDeadMansPedalFile(); }

private:
    friend class VellicorHostProcessor; // restores the legacy single-instrument entry
    friend struct RackTestAccess;

    void installPlugin (const PluginLoader::Request& request, std::unique_ptr<juce::AudioPluginInstance> instance);
    void restoreInstance (int slotIndex, PluginRole role, const juce::ValueTree& entry)
    {
        savedRack.restoreEntry (slotIndex, role, entry);
    }

    // Taken by the destructor and let go only after every other member is gone: the format manager's
    // formats receive the pending creation messages, and hosted plug-ins, the settings file and the
    // weak-reference masters are all used from the message thread.
    std::optional<juce::MessageManagerLock> destructionLock;

    PluginCatalogue catalogue;
    RackRenderer renderer;
    PluginLoader loader;
    SavedRack savedRack;

    // Cleared by the destructor while it holds the message thread still. Its shared pointer is made by the
    // constructor, so weak references taken on the host's thread and on the message thread never race to
    // create it.
    juce::WeakReference<InstrumentRack>::Master masterReference;
    friend class juce::WeakReference<InstrumentRack>;

    JUCE_DECLARE_NON_COPYABLE (InstrumentRack)
};
} // namespace vellicor
