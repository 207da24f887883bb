#pragma once

#include "Processor/VellicorHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellicor
{
/** The editor's "Instrument" tab: the rack's slot strips, the plug-in picker and the plug-in windows. */
class InstrumentPanel : public juce::Component
{
public:
    explicit InstrumentPanel (VellicorHostProcessor& processor);
    ~InstrumentPanel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPanel)
};
} // namespace vellicor
