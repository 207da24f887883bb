/*
 * Thin wrappers that build a font by height and style, strings decoded from UTF-8 bytes, and the
 * options for an OK/Cancel message box from JUCE's own classes. Every caller then shares one
 * construction of each.
 */
#include "Editor/JucePort.h"

namespace vellicor::jucePort
{
juce::Font font (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

juce::String utf8 (const char* text)
{
    // Wrapping the pointer in CharPointer_UTF8 makes JUCE decode multi-byte sequences instead of
    // reading each byte as one character.
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String middleDot()
{
    return utf8 ("\xc2\xb7");
}

juce::String emDash()
{
    return utf8 ("\xe2\x80\x94");
}

juce::String plusMinus()
{
    return utf8 ("\xc2\xb1");
}

juce::MessageBoxOptions okCancelOptions (juce::MessageBoxIconType icon, const juce::String& title,
                                         const juce::String& message, juce::Component* associatedComponent)
{
    return juce::MessageBoxOptions()
        .withIconType (icon)
        .withTitle (title)
        .withMessage (message)
        .withButton ("OK")
        .withButton ("Cancel")
        .withAssociatedComponent (associatedComponent);
}
} // namespace vellicor::jucePort
