#include "Common/UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace vellicor;

namespace
{
juce::MemoryBlock binaryBlock (const char* text, int length)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (length);
    out.write (text, std::strlen (text));
    out.writeByte (0);
    return block;
}
} // namespace

// What the framework writes is read as the framework reads it.
TEST (UntrustedXml, ReadsWhatTheFrameworkWrites)
{
    juce::XmlElement root ("PARAMS");
    root.setAttribute ("text", juce::CharPointer_UTF8 ("caf\xc3\xa9 <?x?> & \xe2\x80\x94"));
    root.createNewChildElement ("CURVES")->setAttribute ("lane0", "0:0:0,1:1:0");

    const auto parsed = parseUntrustedXml (root.toString());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    const auto fromBinary = readUntrustedXmlFromBinary (block.getData(), (int)block.getSize());
    ASSERT_NE (fromBinary, nullptr);
    EXPECT_TRUE (fromBinary->isEquivalentTo (&root, false));
}

// Text the framework's parser would loop on forever, read past or read inconsistently gives no element.
TEST (UntrustedXml, RefusesTextTheParserCannotTake)
{
    for (const auto* text : { "<I><?\?>x", "<?xml version=\"1.0\"?><PARAMS><?pi?>text</PARAMS>", "<PARAMS a=\"\x87\"/>",
                              "<PARAMS><PARAM id=\"w\" value=\"0\" value=\"1\"/></PARAMS>", "<PARAMS a=\"\xc3\"/>",
                              "<PARAMS>\xff</PARAMS>" })
    {
        EXPECT_EQ (parseUntrustedXml (juce::String::fromUTF8 (text)), nullptr) << text;
        const auto block = binaryBlock (text, (int)std::strlen (text));
        EXPECT_EQ (readUntrustedXmlFromBinary (block.getData(), (int)block.getSize()), nullptr) << text;
    }
}

// The header as the framework reads it: magic, then the length; a length beyond the data reads what is
// there, a zero length or a block of 8 bytes or fewer reads nothing.
TEST (UntrustedXml, BinaryHeader)
{
    const char* text = "<A b=\"1\"/>";
    const auto length = (int)std::strlen (text);
    const auto read = [] (const juce::MemoryBlock& b)
    { return readUntrustedXmlFromBinary (b.getData(), (int)b.getSize()); };

    EXPECT_NE (read (binaryBlock (text, length)), nullptr);
    EXPECT_NE (read (binaryBlock (text, 100000)), nullptr);
    EXPECT_EQ (read (binaryBlock (text, 0)), nullptr);
    EXPECT_EQ (read (binaryBlock (text, 4)), nullptr) << "a cut-off element does not parse";

    auto otherMagic = binaryBlock (text, length);
    static_cast<char*> (otherMagic.getData())[0] = 'X';
    EXPECT_EQ (read (otherMagic), nullptr);

    const auto header = binaryBlock (text, length);
    EXPECT_EQ (readUntrustedXmlFromBinary (header.getData(), 8), nullptr);
    EXPECT_EQ (readUntrustedXmlFromBinary (nullptr, 100), nullptr);
}

TEST (UntrustedXml, WellFormedUtf8)
{
    struct Case
    {
        const char* bytes;
        bool wellFormed;
    };

    const Case cases[] = {
        { "plain", true },
        { "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb9", true },
        { "\x87", false },             // stray continuation byte
        { "\xc3", false },             // cut off
        { "\xe2\x80", false },         // cut off
        { "\xc3\x28", false },         // missing continuation
        { "\xc0\xb8", false },         // overlong '8'
        { "\xe0\x80\xaf", false },     // overlong '/'
        { "\xed\xa0\x80", false },     // surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },
        { "\xff", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes, (int)std::strlen (c.bytes)), c.wellFormed)
            << juce::String::toHexString (c.bytes, (int)std::strlen (c.bytes));
}
