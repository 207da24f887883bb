// parseNoteName on any text, against a plain reading of the note-name rules: trimmed, a letter A to G
// in either case, an optional "#" or lower-case "b", an optional "-", decimal digits only, and a
// note inside 0..127.
#include "Common/UntrustedXml.h"
#include "FuzzCheck.h"
#include "Processor/Parameters.h"

#include <cctype>
#include <cstdint>
#include <string>

using namespace vellicor;

namespace
{
int referenceNoteNumber (const juce::String& input)
{
    const auto text = input.trim().toStdString();

    // Semitones above C of each letter, in the order of the alphabet from A.
    static constexpr int letterPitch[] = { 9, 11, 0, 2, 4, 5, 7 };
    const auto letter = text.empty() ? 0 : std::toupper ((unsigned char)text[0]);

    if (letter < 'A' || letter > 'G')
        return -1;

    auto pitchClass = letterPitch[letter - 'A'];
    std::size_t at = 1;

    if (at < text.size() && (text[at] == '#' || text[at] == 'b'))
        pitchClass += text[at++] == '#' ? 1 : -1;

    const auto negative = at < text.size() && text[at] == '-';
    at += negative ? 1 : 0;

    const auto digits = text.substr (at);

    if (digits.empty() || digits.find_first_not_of ("0123456789") != std::string::npos)
        return -1;

    // Any octave beyond a few digits is far outside 0..127; counting them saves a big-number reading.
    const auto firstNonZero = digits.find_first_not_of ('0');
    const auto significant = firstNonZero == std::string::npos ? std::string ("0") : digits.substr (firstNonZero);

    if (significant.size() > 4)
        return -1;

    const auto octave = (negative ? -1 : 1) * std::stoi (significant);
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
