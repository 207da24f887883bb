#pragma once

#include <juce_core/juce_core.h>

namespace vellicor
{
// The parameters' text conversions and reading rules; their IDs are in Common/ParameterIds.h.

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
} // namespace vellicor
