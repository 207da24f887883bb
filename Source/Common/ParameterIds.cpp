/*
 * Builds per-lane and per-slot parameter IDs by joining a prefix, the index and a suffix.
 */
#include "ParameterIds.h"

namespace vellicor
{
juce::String laneParameterId (int lane, const char* suffix)
{
    return "lane" + juce::String (lane) + "_" + suffix;
}

juce::String slotVolumeParameterId (int slot)
{
    return "slot" + juce::String (slot) + "_vol";
}
} // namespace vellicor
