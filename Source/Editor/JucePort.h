#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellicor
{
/** What the editor needs from a newer JUCE, built from JUCE 7.0.5's own classes: fonts by height and
    style, the non-ASCII texts (from UTF-8, never from narrow literals, whose bytes JUCE would take for
    Latin-1) and the OK/Cancel message box. Every panel uses these instead of its own copies. */
namespace jucePort
{
/** The default typeface at the given height; styleFlags are juce::Font's (plain, bold, italic). */
juce::Font font (float height, int styleFlags = juce::Font::plain);

/** A text from UTF-8 bytes, e.g. jucePort::utf8 (u8"\u00b1 ms"). */
juce::String utf8 (const char* text);

/** U+00B7, the separator of controller names and list rows. */
juce::String middleDot();
/** U+2014. */
juce::String emDash();
/** U+00B1. */
juce::String plusMinus();

/** An asynchronous question with the buttons "OK" (result 1) and "Cancel" (result 0). */
juce::MessageBoxOptions okCancelOptions (juce::MessageBoxIconType icon, const juce::String& title,
                                         const juce::String& message, juce::Component* associatedComponent);
} // namespace jucePort
} // namespace vellicor
