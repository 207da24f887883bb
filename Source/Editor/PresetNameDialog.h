#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vellicor
{
/** Asks for a preset name in a dialog that does not block: OK (or Return) calls onName with the name trimmed
    of blanks at both ends; Cancel, Escape and a name that is empty or only blanks do nothing. The dialog
    deletes itself when dismissed; onName must itself check that what it works on still exists. */
void promptForPresetName (const juce::String& title, const juce::String& initialName,
                          std::function<void (const juce::String&)> onName);
} // namespace vellicor
