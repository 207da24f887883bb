#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellicor
{
/** The strip at the top of the editor: a gradient with two faint waves, the logo tile, the product
    title with its subtitle, the credit line and a blue bottom edge. Opaque; keeps no state. */
class HeaderComponent : public juce::Component
{
public:
    HeaderComponent();

    void paint (juce::Graphics& g) override;

    /** Space kept free at the right for the editor's enable switch. */
    static constexpr int switchAreaWidth = 122;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};
} // namespace vellicor
