// parseNoteName on any text, against a plain reading of the note-name rules: trimmed, a letter A to G
// in either case, an optional "#" or lower-case "b", an optional "-", decimal digits only, and a
// note inside 0..127.
#include "FuzzCheck.h"
#include "Processor/Parameters.h"
#include "Processor/UntrustedXml.h"

#include <cstdint>

namespace
{
int referenceNoteNumber (const juce::String& input)
{
    const auto text = input.trim();

    if (text.isEmpty())
        return -1;

    int pitchClass;

    switch (juce::CharacterFunctions::toUpperCase (text[0]))
    {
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
        case 'A':
            pitchClass = 9;
            break;
        case 'B':
            pitchClass = 11;
            break;
        default:
            return -1;
    }

    int octaveStart = 1;

    if (text.length() > 1 && (text[1] == '#' || text[1] == 'b'))
    {
        pitchClass += text[1] == '#' ? 1 : -1;
        octaveStart = 2;
    }

    auto octaveText = text.substring (octaveStart);
    const auto negative = octaveText.startsWithChar ('-');

    if (negative)
        octaveText = octaveText.substring (1);

    if (octaveText.isEmpty() || ! octaveText.containsOnly ("0123456789"))
        return -1;

    // Any octave beyond a few digits is far outside 0..127; counting them saves a big-number reading.
    const auto digits = octaveText.trimCharactersAtStart ("0");

    if (digits.length() > 4)
        return -1;

    const auto octave = (negative ? -1 : 1) * digits.getIntValue();
    const auto note = pitchClass + (octave + 1) * 12;
    return note >= 0 && note <= 127 ? note : -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Text reaches this reader only from a parsed state or a host's or editor's string: valid UTF-8.
    if (! isWellFormedUtf8 (reinterpret_cast<const char*> (data), (int)size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int)size);
    const auto note = parseNoteName (text);
    VH_FUZZ_CHECK (note == referenceNoteNumber (text), "parseNoteName disagrees with the note-name rules");

    if (note >= 0)
        VH_FUZZ_CHECK (parseNoteName (noteNumberToText (note, 8)) == note, "a note's own name reads as another note");

    return 0;
}
