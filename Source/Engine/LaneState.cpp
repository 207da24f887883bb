#include "LaneState.h"

namespace vellicor
{
int laneValueAt (const LaneState& lane, float progress)
{
    const auto c = lane.snapshotCount >= 2 ? evaluateCurve (lane.snapshot.data(), lane.snapshotCount, progress)
                                           : lane.curve->evaluate (progress);
    const auto minValue = (float)lane.minValue.load();
    auto x = minValue + ((float)lane.maxValue.load() - minValue) * c;

    if (lane.target.load() == LaneState::pitchBendTarget)
        return (int)juce::jlimit (0L, 16383L, roundHalfAway (x * 129.0f));

    if (lane.mode.load() == LaneState::scaleMode)
        x = x * ((float)lane.lastInput / 127.0f);

    return (int)juce::jlimit (0L, 127L, roundHalfAway (x));
}
} // namespace vellicor
