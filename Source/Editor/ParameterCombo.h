#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vellicor
{
/** Binds a combo box to an integer parameter through item IDs: the item with ID value + 1 stands for
    the value, so "Off" items past the range and separators need no index arithmetic (which is why
    the framework's index-based combo box attachment is not used).

    The parameter's value selects the item without a change notification, so showing a value never
    writes it back; choosing an item writes its ID - 1 as one complete gesture. afterShow, when given,
    runs after each shown value with that value (truncated). The combo's onChange is replaced; the
    returned attachment must be destroyed before the combo box. */
std::unique_ptr<juce::ParameterAttachment> attachParameterCombo (juce::ComboBox& box,
                                                                 juce::RangedAudioParameter& parameter,
                                                                 std::function<void (int)> afterShow = {});
} // namespace vellicor
