/*
 * Turns parameter values into display text, turns typed note names back into numbers, and reads
 * raw float values as whole steps. parseNoteName reads the text from left to right: a letter, an
 * optional sharp or flat, an optional minus sign, then the octave digits. noteTextToNumber wraps
 * it with a fallback value.
 */
#include "Parameters.h"

#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

namespace vellicor
{
int parseNoteName (const juce::String& input)
{
    const auto text = input.trim();

    if (text.isEmpty())
        return -1;

    int pitchClass = 0;

    // The letter matches in either case, but the flat sign at index 1 must be a lower-case b. For
    // "BB", the second B is taken as an octave digit and fails the digit check, so the result is
    // -1.
    switch (juce::CharacterFunctions::toUpperCase (text[0]))
    {
        case 'A':
            pitchClass = 9;
            break;
        case 'B':
            pitchClass = 11;
            break;
        case 'C':
            pitchClass = 0;
            break;
        case 'D':
            pitchClass = 2;
            break;
        case 'E':
            pitchClass = 4;
            break;
        case 'F':
            pitchClass = 5;
            break;
        case 'G':
            pitchClass = 7;
            break;
        default:
            return -1;
    }

    int pos = 1;

    if (text.length() > 1)
    {
        if (text[1] == '#')
        {
            ++pitchClass;
            ++pos;
        }
        else if (text[1] == 'b')
        {
            // A flat on C gives pitch class -1. For example, "Cb4" gives -1 + 5*12 = 59, which is
            // B3.
            --pitchClass;
            ++pos;
        }
    }

    bool negative = false;

    if (pos < text.length() && text[pos] == '-')
    {
        negative = true;
        ++pos;
    }

    if (pos >= text.length())
        return -1;

    // Any octave past this bound already lies far outside 0..127, so stop before the number overflows.
    constexpr juce::int64 octaveLimit = 1000;
    juce::int64 octave = 0;

    for (; pos < text.length(); ++pos)
    {
        const auto c = text[pos];

        if (c < '0' || c > '9')
            return -1;

        if (octave <= octaveLimit)
            octave = octave * 10 + (c - '0');
    }

    if (negative)
        octave = -octave;

    // Worked values: "C4" gives 0 + 5*12 = 60, "C-1" gives 0, "G9" gives 7 + 120 = 127, and "G#9"
    // gives 128, which is refused.
    const auto note = pitchClass + (octave + 1) * 12;
    return (note >= 0 && note <= 127) ? (int)note : -1;
}

int ccParameterToInt (float rawValue)
{
    // The cut sits halfway between steps 127 and 128, so any value that truncates to 0..127 passes
    // through.
    return rawValue > 127.5f ? -1 : truncateToInt (rawValue);
}

int truncateToInt (float value)
{
    return std::isfinite (value) ? (int)value : 0;
}

juce::String followerCcToText (int value, int)
{
    // 128 shows as Off, the same step that ccParameterToInt reads as -1.
    return value < 128 ? "CC " + juce::String (value) : juce::String ("Off");
}

juce::String laneTargetToText (int value, int)
{
    // Step 128 is the pitch-bend target, one past the 0..127 controllers.
    return value == 128 ? juce::String ("Pitch bend") : "CC " + juce::String (value);
}

juce::String noteNumberToText (int value, int)
{
    if (value < 0 || value > 127)
        return {};

    // Octave 4 for middle C matches parseNoteName's C4 = 60, so shown text reads back as the same
    // number.
    return juce::MidiMessage::getMidiNoteName (value, true, true, 4);
}

int noteTextToNumber (const juce::String& text)
{
    const auto note = parseNoteName (text);
    return note < 0 ? 12 : note;
}
} // namespace vellicor
