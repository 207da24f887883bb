#include "OnOffParameter.h"

namespace vellicor
{
void OnOffParameter::valueChanged (bool isOn)
{
    // Called by the base class's setValue right after it stored the value as given; its own value and
    // setValue are private, so they are reached through the public interface of AudioProcessorParameter.
    // Setting the exact value calls back here once more and then finds nothing to do.
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
    const auto exact = isOn ? 1.0f : 0.0f;

    if (parameter.getValue() != exact)
        parameter.setValue (exact);
}
} // namespace vellicor
