/*
 * Screens XML from outside the plug-in before and after the framework's parser runs. Both entry
 * points first pass the raw bytes through isParsable, which checks the UTF-8 with isWellFormedUtf8
 * and refuses any processing instruction after a leading declaration. Only then does parseChecked
 * parse the text and walk the element tree for repeated attribute names. The binary reader first
 * unpacks an eight-byte header of magic and declared length, and clamps that length to the bytes
 * actually present.
 */
#include "UntrustedXml.h"

namespace vellicor
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"
// Four bytes of magic, then four bytes of declared text length, both little-endian.
constexpr int binaryXmlHeaderBytes = 8;

bool isParsable (const char* utf8, int numBytes)
{
    if (! isWellFormedUtf8 (utf8, numBytes))
        return false;

    // The declaration is the only processing instruction the framework writes, and only at the start.
    const auto text = juce::String::fromUTF8 (utf8, numBytes).trimStart();
    const auto body = text.startsWith ("<?xml") ? text.fromFirstOccurrenceOf ("?>", false, false) : text;
    return ! body.contains ("<?");
}
/** XML allows an attribute name once per element; the framework's parser takes repeats, and its value
    trees then read the first while writing back the last. */
bool hasRepeatedAttributes (const juce::XmlElement& element)
{
    // Each attribute name is compared with every earlier one on the same element, then each child
    // is checked the same way; one repeat anywhere refuses the whole document.
    for (int i = 1; i < element.getNumAttributes(); ++i)
        for (int j = 0; j < i; ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    for (auto* child : element.getChildIterator())
        if (hasRepeatedAttributes (*child))
            return true;

    return false;
}

std::unique_ptr<juce::XmlElement> parseChecked (const juce::String& text)
{
    auto xml = juce::parseXML (text);

    if (xml != nullptr && hasRepeatedAttributes (*xml))
        return nullptr;

    return xml;
}
} // namespace

bool isWellFormedUtf8 (const char* text, int numBytes)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (text);
    // A negative count is treated as zero, so the loop never runs and the bytes count as
    // well-formed.
    const auto* const end = p + juce::jmax (0, numBytes);

    while (p < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int continuationBytes;
        juce::uint32 codePoint, smallest;

        // The lead byte's top bits give the sequence length; a bare continuation byte (10xxxxxx)
        // or a byte of 0xF8 or above falls through to the refusal below.
        if ((lead & 0xe0) == 0xc0)
        {
            continuationBytes = 1;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            continuationBytes = 2;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            continuationBytes = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }

        // Refuses a sequence cut short by the end of the buffer before any continuation byte past
        // the end is read.
        if (end - p < continuationBytes)
            return false;

        for (int i = 0; i < continuationBytes; ++i)
        {
            const auto next = *p++;

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Overlong forms decode below the smallest code point that needs this many bytes: C0 80
        // gives 0, under 0x80, and is refused. F4 90 80 80 gives 0x110000, above the Unicode
        // maximum.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    // The checks work on bytes, so the string's UTF-8 form is what they see.
    if (! isParsable (text.toRawUTF8(), (int)text.getNumBytesAsUTF8()))
        return nullptr;

    return parseChecked (text);
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFromBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes ||
        juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return nullptr;

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // sizeInBytes is above 8 here, so this is positive. A 20-byte block that declares 100 bytes
    // gives a length of 12.
    const auto available = (juce::uint32) (sizeInBytes - binaryXmlHeaderBytes);
    const auto length = (int)juce::jmin (declaredLength, available);

    // A declared length of 0 gives no element.
    if (length <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + binaryXmlHeaderBytes;

    if (! isParsable (text, length))
        return nullptr;

    return parseChecked (juce::String::fromUTF8 (text, length));
}
} // namespace vellicor
