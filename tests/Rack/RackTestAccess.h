/*
 * Static accessors that let tests read the renderer's lock, flags, block size and gains, and set a
 * slot's last gain, none of which the rack's public interface offers. Each one only forwards to a
 * member. The lock is returned by reference, so a test can hold the renderer's own critical
 * section from another thread.
 */
#pragma once

#include "Rack/InstrumentRack.h"

namespace vellicor
{
/** What the tests read or set inside a rack that its face does not offer. */
struct RackTestAccess
{
    static juce::CriticalSection& lock (InstrumentRack& rack) { return rack.renderer.lock; }
    static bool isPrepared (const InstrumentRack& rack) { return rack.renderer.prepared; }
    static int blockSize (const InstrumentRack& rack) { return rack.renderer.blockSize; }
    static bool nonRealtime (const InstrumentRack& rack) { return rack.renderer.nonRealtime; }
    static float masterGain (const InstrumentRack& rack) { return rack.renderer.masterGain.load(); }
    static float lastMasterGain (const InstrumentRack& rack) { return rack.renderer.lastMasterGain; }
    static bool multicore (const InstrumentRack& rack) { return rack.renderer.multicore.load(); }
    static float lastGain (const InstrumentRack& rack, int slot) { return rack.slots()[(size_t)slot].lastGain; }
    static void setLastGain (InstrumentRack& rack, int slot, float gain)
    {
        rack.renderer.slots[(size_t)slot].lastGain = gain;
    }
    static const std::shared_ptr<RenderPool>& renderPool (const InstrumentRack& rack)
    {
        return rack.renderer.renderPool;
    }
};
} // namespace vellicor
