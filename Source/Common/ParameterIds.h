#pragma once

#include <juce_core/juce_core.h>

namespace vellicor
{
/** The IDs of the plug-in's parameters: the host, saved states and the editor know them by these. */
namespace parameterIds
{
inline constexpr const char* window = "window";
inline constexpr const char* threshold = "threshold";
inline constexpr const char* playbackOnly = "playback_only";
inline constexpr const char* multicore = "multicore";
inline constexpr const char* timingVar = "timing_var";
inline constexpr const char* phraseOn = "phrase_on";
inline constexpr const char* phraseCc = "phrase_cc";
inline constexpr const char* phraseGap = "phrase_gap";
inline constexpr const char* phraseSilence = "phrase_silence";
inline constexpr const char* phraseOctave = "phrase_octave";
inline constexpr const char* phraseVariation = "phrase_variation";
inline constexpr const char* phraseDepthCc = "phrase_depth_cc";
inline constexpr const char* phraseDepthScale = "phrase_depth_scale";
inline constexpr const char* phraseRateCc = "phrase_rate_cc";
inline constexpr const char* phraseRateScale = "phrase_rate_scale";
inline constexpr const char* phraseLow = "phrase_low";
inline constexpr const char* masterVol = "master_vol";
} // namespace parameterIds

/** The suffixes of the seven per-lane parameters (see laneParameterId), in registration order. */
namespace laneSuffix
{
inline constexpr const char* on = "on";
inline constexpr const char* cc = "cc";
inline constexpr const char* mode = "mode";
inline constexpr const char* min = "min";
inline constexpr const char* max = "max";
inline constexpr const char* glide = "glide";
inline constexpr const char* variation = "variation";
} // namespace laneSuffix

/** "lane" + lane + "_" + suffix; lane is 0-based and not limited. */
juce::String laneParameterId (int lane, const char* suffix);

/** "slot" + slot + "_vol"; slot is 0-based and not limited. */
juce::String slotVolumeParameterId (int slot);
} // namespace vellicor
