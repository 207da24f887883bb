/*
 * Binds a parameter to a combo box. A ParameterAttachment's callback silently selects item value +
 * 1. The box's replaced onChange writes the chosen ID - 1 back through that same attachment.
 */
#include "Editor/ParameterCombo.h"

#include "Processor/Parameters.h"

namespace vellicor
{
std::unique_ptr<juce::ParameterAttachment>
attachParameterCombo (juce::ComboBox& box, juce::RangedAudioParameter& parameter, std::function<void (int)> afterShow)
{
    auto attachment =
        std::make_unique<juce::ParameterAttachment> (parameter,
                                                     [&box, afterShow = std::move (afterShow)] (float value)
                                                     {
                                                         const auto shown = truncateToInt (value);
                                                         // Without notification, onChange does not fire, so
                                                         // showing a value never writes it back. For example,
                                                         // value 3 selects ID 4.
                                                         box.setSelectedId (shown + 1, juce::dontSendNotification);

                                                         if (afterShow != nullptr)
                                                             afterShow (shown);
                                                     });

    auto* binding = attachment.get();
    box.onChange = [&box, binding]
    {
        // No selection (ID 0) stands for no value; the framework selects nothing only on request.
        if (box.getSelectedId() > 0)
            binding->setValueAsCompleteGesture ((float)(box.getSelectedId() - 1));
    };

    // Selects the item for the parameter's current value before the caller receives the
    // attachment.
    attachment->sendInitialUpdate();
    return attachment;
}
} // namespace vellicor
