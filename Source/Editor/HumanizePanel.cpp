#include "Editor/HumanizePanel.h"

namespace vellicor
{
HumanizePanel::HumanizePanel (VellicorHostProcessor&) {}

HumanizePanel::~HumanizePanel() = default;
} // namespace vellicor
