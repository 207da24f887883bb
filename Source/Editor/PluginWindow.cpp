#include "Editor/PluginWindow.h"

#include <algorithm>

namespace vellicor
{
InstrumentPanel::PluginWindow::PluginWindow (juce::AudioPluginInstance& instanceToShow,
                                             std::function<void (PluginWindow*)> onCloseToUse)
    : juce::DocumentWindow (instanceToShow.getName(), juce::Colour (backgroundColour),
                            juce::DocumentWindow::closeButton, true)
    , instance (instanceToShow)
    , onClose (std::move (onCloseToUse))
{
    setUsingNativeTitleBar (true);

    auto* editor = instance.createEditorIfNeeded();
    const auto isGeneric = editor == nullptr;

    if (isGeneric)
        editor = new juce::GenericAudioProcessorEditor (instance);

    setContentOwned (editor, true);

    // A plug-in's own editor decides its size; the generic one is a list that may be made larger.
    if (isGeneric)
        setResizable (true, false);

    setSize (std::max (minimumWidth, getWidth()), std::max (minimumHeight, getHeight()));
    setVisible (true);
    toFront (true);
}

InstrumentPanel::PluginWindow::~PluginWindow()
{
    onClose = nullptr;

    // As a host must: the instance forgets its editor before the editor goes.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
        instance.editorBeingDeleted (editor);

    clearContentComponent();
}

void InstrumentPanel::PluginWindow::closeButtonPressed()
{
    // The callback deletes this window and with it onClose: it runs from a copy that outlives the window.
    if (auto callback = onClose)
        callback (this);
}
} // namespace vellicor
