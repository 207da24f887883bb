#pragma once

#include "Editor/MonitorPanel.h"
#include "Processor/MonitorCapture.h"

#include <gtest/gtest.h>

namespace vellicor
{
/** What the monitor suites reach inside the panel: its tick, its timer and the histories it keeps. */
class MonitorPanelTestAccess
{
public:
    /** One 33 ms tick, as the timer runs it. */
    static void tick (MonitorPanel& panel) { panel.timerCallback(); }

    static bool timerRunning (MonitorPanel& panel) { return panel.isTimerRunning(); }
    static int timerInterval (MonitorPanel& panel) { return panel.getTimerInterval(); }

    static const std::map<int, MonitorPanel::ControllerHistory>& history (const MonitorPanel& panel)
    {
        return panel.controllerHistory;
    }

    static const std::vector<MonitorPanel::NoteSpan>& spans (const MonitorPanel& panel) { return panel.noteSpans; }
};
} // namespace vellicor

/** Writing into the capture ring as the audio thread does, one record at a time. */
namespace monitorrig
{
inline vellicor::MonitorEvent record (juce::int64 time, int kind, int number, int value, int channel = 1)
{
    return { time, (std::uint8_t)kind, (std::uint8_t)number, (std::uint8_t)value, (std::uint8_t)channel };
}

inline void push (vellicor::MonitorCapture& monitor, const vellicor::MonitorEvent& r)
{
    int start1, size1, start2, size2;
    monitor.fifo.prepareToWrite (1, start1, size1, start2, size2);
    ASSERT_EQ (size1, 1) << "the ring is full";
    monitor.events[(size_t)start1] = r;
    monitor.fifo.finishedWrite (1);
}
} // namespace monitorrig
