#pragma once

#include "Processor/VellicorHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellicor
{
/** The editor's "Monitor" tab: what one slot receives, drawn from the capture ring. */
class MonitorPanel : public juce::Component
{
public:
    explicit MonitorPanel (VellicorHostProcessor& processor);
    ~MonitorPanel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorPanel)
};
} // namespace vellicor
