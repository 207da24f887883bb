#pragma once

#include "LaneCurve.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vellicor
{
/** One lane of a slot engine: the copies of the lane's seven parameters, the curve it draws and the
    runtime state of its shaping. */
struct LaneState
{
    static constexpr int maxSnapshotPoints = 64;
    static constexpr int pitchBendTarget = 128;
    static constexpr int scaleMode = 1;
    static constexpr int pitchBendCentre = 8192;

    // Settings, copied from the parameters at the start of every block.
    std::atomic<bool> enabled { false };
    std::atomic<int> target { 1 }; // controller 0..127, 128 = pitch bend
    std::atomic<int> mode { 0 };   // 0 Replace, 1 Scale
    std::atomic<int> minValue { 0 };
    std::atomic<int> maxValue { 127 };
    std::atomic<int> glideMs { 30 };
    std::atomic<int> variation { 0 };

    LaneCurve ownCurve;
    LaneCurve* curve = &ownCurve; // the processor points it at the shared curve of the lane's index

    // Runtime state; -1 stands for none.
    int lastOutput = -1;
    int lastInput = 127;
    int inputChannel = 1;
    bool hasInput = false;
    int glideFrom = -1;
    std::int64_t glideStart = 0;
    int snapshotCount = 0;
    std::array<CurvePoint, maxSnapshotPoints> snapshot {};

    /** glideMs in samples, brought up to date before every run of the engine. */
    std::int64_t glideSamples = 0;
    int glideSamplesMs = -1;
    double glideSamplesRate = 0.0;

    /** Back to the state of a fresh engine; settings and the curve pointer stay. */
    void resetRuntime()
    {
        lastOutput = -1;
        lastInput = 127;
        inputChannel = 1;
        hasInput = false;
        glideFrom = -1;
        glideStart = 0;
        snapshotCount = 0;
    }
};

/** Rounds half away from zero, exactly as std::lroundf does for the magnitudes lane and phrase values
    reach (well below 2^24), but without a library call on every value. */
inline long roundHalfAway (float x)
{
    const auto whole = (long)x; // toward zero
    const auto rest = x - (float)whole;
    return rest >= 0.5f ? whole + 1 : (rest <= -0.5f ? whole - 1 : whole);
}

/** The lane's value at a progress of 0..1 through the long note: its curve (the per-note snapshot when
    it holds one) scaled into min..max, in Scale mode also by the player's last value. 0..127 for a
    controller, 0..16383 for pitch bend. */
int laneValueAt (const LaneState& lane, float progress);
} // namespace vellicor
