/*
 * Constructs and destroys the Monitor tab component, which keeps no state.
 */
#include "Editor/MonitorPanel.h"

namespace vellicor
{
MonitorPanel::MonitorPanel (VellicorHostProcessor&) {}

MonitorPanel::~MonitorPanel() = default;
} // namespace vellicor
