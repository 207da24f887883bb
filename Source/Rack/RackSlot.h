#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vellicor
{
/** The place of a hosted plug-in in a rack slot; the value is the index used in tables. */
enum class PluginRole : int
{
    instrument = 0,
    insert = 1
};

/** One rack slot: its hosted instrument and insert, the buffers they render into, the slot's copy of
    the block's MIDI and its gain.

    The instances, buffers and MIDI storage change only under the rack's lock; the message thread may
    read the instance pointers and the buffers' channel counts without it, since instances are exchanged
    only there. Destroyed in reverse order of the fields: the insert goes before the instrument.
*/
struct RackSlot
{
    std::unique_ptr<juce::AudioPluginInstance> instrument;
    std::unique_ptr<juce::AudioPluginInstance> insert;
    /** max(2, the instrument's channels) channels of the prepared block size, once it is prepared. */
    juce::AudioBuffer<float> instrumentBuffer;
    /** max(16, the insert's channels) channels of the prepared block size, once it is prepared. */
    juce::AudioBuffer<float> insertBuffer;
    /** Audio thread and render workers, under the lock: what the instrument and insert receive. */
    juce::MidiBuffer midi;
    /** Target linear gain of the current block: written by block processing, which any host thread
        may run, and read by the rack's render. */
    std::atomic<float> gain { 1.0f };
    /** Where the next block's ramp starts; rack render only. */
    float lastGain = 1.0f;

    juce::AudioPluginInstance* pluginAt (PluginRole role) const noexcept
    {
        return role == PluginRole::instrument ? instrument.get() : insert.get();
    }
};
} // namespace vellicor
