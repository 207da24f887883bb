/*
 * Builds a controller's combo-box item text, adding the framework's controller name after a middle
 * dot only when it has one.
 */
#include "Editor/ControllerNames.h"

#include "Editor/JucePort.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vellicor
{
juce::String ccItemText (int controller)
{
    const juce::String number (controller);
    const juce::String name (juce::MidiMessage::getControllerName (controller));

    if (name.isEmpty())
        return number;

    return number + " " + jucePort::middleDot() + " " + name;
}
} // namespace vellicor
