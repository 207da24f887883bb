#pragma once

#include "Processor/VellicorHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellicor
{
/** The editor's "Notes" tab: the global humanizing settings, the lane list, the lane controls, curve presets and the
 * curve editor. */
class HumanizePanel : public juce::Component
{
public:
    explicit HumanizePanel (VellicorHostProcessor& processor);
    ~HumanizePanel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HumanizePanel)
};
} // namespace vellicor
