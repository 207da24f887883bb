#include "Editor/InstrumentPanel.h"

namespace vellicor
{
InstrumentPanel::InstrumentPanel (VellicorHostProcessor&) {}

InstrumentPanel::~InstrumentPanel() = default;
} // namespace vellicor
