#pragma once

#include "Common/Constants.h"
#include "Rack/PluginLoader.h"
#include "Rack/RackSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vellicor
{
class RackRenderer;

/** The rack's part of the plug-in state: the "RACK" tree with one "SLOT" per slot, each holding an
    "INSTRUMENT" and an "INSERT" entry (the hosted plug-in's description and state) where the slot has one.

    Restoring posts one load per usable entry and gives each loaded plug-in its saved state once it is
    installed. Until then the entry is kept and written back unchanged by every save, so a plug-in that
    is missing, fails to load or is still loading keeps its settings; an install in that slot and role
    (other than an earlier restore's) or a later restore ends it.
*/
class SavedRack
{
public:
    SavedRack (const RackRenderer& renderer, PluginLoader& loader);

    /** Appends one "SLOT" node per slot to an empty "RACK" tree. Any thread but the audio thread: the
        slots are read on the message thread, which a call from another thread waits for. */
    void save (juce::ValueTree& rackTree) const;

    /** Appends an entry of type tag with the instance's description and state, or nothing for null. */
    static void writeInstance (juce::ValueTree& slotTree, const juce::Identifier& tag,
                               juce::AudioPluginInstance* instance);

    /** Posts a load for every usable entry of a "RACK" tree; returns without waiting. Slots and roles
        without one keep what they hold. Any thread but the audio thread. */
    void restore (const juce::ValueTree& rackTree);

    /** Restores one "INSTRUMENT" or "INSERT" entry; an invalid tree does nothing. */
    void restoreEntry (int slotIndex, PluginRole role, const juce::ValueTree& entry);

    /** An instance went into the slot's role: the kept entry ends, unless the install is the load of
        another restore than the one that kept it. */
    void installed (int slotIndex, PluginRole role, PluginLoader::RestoreId restoreId);

    static const juce::Identifier& roleTag (PluginRole role);

private:
    struct KeptEntry
    {
        juce::ValueTree entry;
        PluginLoader::RestoreId restoreId = PluginLoader::notRestored;
    };

    void saveSlots (juce::ValueTree& rackTree) const;

    /** Gives the slot role's instance the saved state once its load installed it. */
    PluginLoader::LoadCallback stateApplier (int slotIndex, PluginRole role, juce::String stateText) const;

    const RackRenderer& renderer;
    PluginLoader& loader;

    // Per slot and role; the host's state thread and the message thread meet here. keptEntriesLock is
    // taken last and holds no other lock.
    std::array<std::array<KeptEntry, 2>, numSlots> keptEntries;
    PluginLoader::RestoreId lastRestoreId = PluginLoader::notRestored;
    juce::CriticalSection keptEntriesLock;

    JUCE_DECLARE_NON_COPYABLE (SavedRack)
};
} // namespace vellicor
