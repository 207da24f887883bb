#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vellicor
{
/** True when the bytes are UTF-8 in its one valid form: no stray or missing continuation bytes, no
    overlong forms, no surrogates, nothing above U+10FFFF. The framework's string functions assume it and
    misread or read past anything else. */
bool isWellFormedUtf8 (const char* text, int numBytes);

/** Parses XML that comes from outside the plug-in (a host's saved state, a scanner's output file, a saved
    plug-in description) with the framework's parser, refusing what that parser cannot take: text that is
    not well-formed UTF-8, processing instructions after the XML declaration (after which it loops
    forever) and elements that repeat an attribute (which it keeps, and value trees then read one way and
    write another). The framework's own writer produces none of them, so nothing it wrote is refused.
    Refused text gives no element, as text that does not parse does. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

/** juce::AudioProcessor::getXmlFromBinary with the same refusals: the block is "VC2!", the text's length
    as a 32-bit little-endian number and the text; only the text's bytes present after the header are
    read. */
std::unique_ptr<juce::XmlElement> readUntrustedXmlFromBinary (const void* data, int sizeInBytes);
} // namespace vellicor
