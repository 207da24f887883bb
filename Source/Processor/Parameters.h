#pragma once

#include <juce_core/juce_core.h>

/** Counts and ID helpers shared by the processor, the engines and the editor panels. */
constexpr int numSlots = 16;
constexpr int numLanes = 8;

/** The seven per-lane parameter suffixes, in registration order. */
constexpr const char* laneParameterSuffixes[] = { "on", "cc", "mode", "min", "max", "glide", "variation" };

/** "lane" + lane + "_" + suffix; lane is 0-based and not limited. */
juce::String laneParameterId (int lane, const char* suffix);

/** "slot" + slot + "_vol"; slot is 0-based and not limited. */
juce::String slotVolumeParameterId (int slot);

/** The MIDI note named by text (middle C = C4), or -1 when it names no note in 0..127. */
int parseNoteName (const juce::String& text);

/** Reads a follower controller parameter: its top step (128, "Off") gives -1. */
int ccParameterToInt (float rawValue);

/** A parameter value that counts whole steps, read by truncation toward zero. A NaN (which a host or a
    damaged project can hand the framework, and which its ranges let through) reads as 0: converting it
    to int is undefined. */
int truncateToInt (float value);

juce::String followerCcToText (int value, int maximumLength);
juce::String laneTargetToText (int value, int maximumLength);
juce::String noteNumberToText (int value, int maximumLength);

/** Value-from-text of the keyswitch threshold: invalid text gives 12 (C0). */
int noteTextToNumber (const juce::String& text);
