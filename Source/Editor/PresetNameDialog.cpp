/*
 * Builds an alert window with one text field and two buttons, OK returning 1 and Cancel returning
 * 0, and enters modal state without blocking. The callback reads the field, which it can do
 * because the framework runs modal callbacks before it deletes a window dismissed with deletion
 * requested.
 */
#include "Editor/PresetNameDialog.h"

namespace vellicor
{
void promptForPresetName (const juce::String& title, const juce::String& initialName,
                          std::function<void (const juce::String&)> onName)
{
    // Created with new; the final true passed to enterModalState hands its deletion to the modal
    // system.
    auto* window = new juce::AlertWindow (title, "Preset name:", juce::MessageBoxIconType::NoIcon, nullptr);
    window->addTextEditor ("name", initialName);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [window, onName = std::move (onName)] (int result)
                                 {
                                     const auto name = window->getTextEditorContents ("name").trim();

                                     if (result == 1 && name.isNotEmpty() && onName != nullptr)
                                         onName (name);
                                 }),
                             true);
}
} // namespace vellicor
