#pragma once

#include <juce_core/juce_core.h>

namespace vellicor
{
/** The item text of controller n (0..127) in a controller combo box: the number, then " · " and the
    framework's name for the controller when it has one ("1 · Modulation Wheel (coarse)", "3"). */
juce::String ccItemText (int controller);
} // namespace vellicor
