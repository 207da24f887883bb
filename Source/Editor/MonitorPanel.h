#pragma once

#include "Processor/VellicorHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace vellicor
{
/** The editor's "Monitor" tab: what one slot receives, drawn from the capture ring. Capture runs only
    while the panel is visible; a 33 ms tick drains the ring into the panel's histories, prunes them to
    1.25 windows and repaints, unless the display is frozen. Everything here runs on the message thread. */
class MonitorPanel : public juce::Component, private juce::Timer
{
public:
    /** One captured controller value at its time on the capture clock. */
    struct ControllerPoint
    {
        std::int64_t time = 0;
        int value = 0;
    };

    /** One controller as the host sent it and as the monitored slot received it, oldest first. */
    struct ControllerHistory
    {
        std::deque<ControllerPoint> input;
        std::deque<ControllerPoint> output;
    };

    /** One note of the monitored slot; end is -1 while the note is held. */
    struct NoteSpan
    {
        std::int64_t start = 0;
        std::int64_t end = -1;
        std::uint8_t note = 0;
        std::uint8_t channel = 1;
    };

    /** One monitored controller (128 = pitch bend) with its label. */
    struct MonitorLane
    {
        int controller = 0;
        juce::String label;
    };

    explicit MonitorPanel (VellicorHostProcessor& processor);
    ~MonitorPanel() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The right edge of the displayed window: the freeze time while frozen, else the live capture clock. */
    std::int64_t getDisplayTime() const;

    /** The monitored controllers in display order, from the parameters' current values. */
    std::vector<MonitorLane> collectLanes() const;

    /** Moves every ready capture record into the histories, a batch at a time, until the ring is empty.
        The tick's first step. */
    void drainCaptureFifo();

    /** Drops what lies more than 1.25 windows before the displayed time, keeping the newest point of each
        queue before the cutoff so the value at the window's left edge stays known. The tick's second step. */
    void pruneHistory();

    /** The label of a lane without its suffix: "Pitch bend", "CC 3", "CC 11  ·  Expression (coarse)". */
    static juce::String laneName (int controller);

    static constexpr int tickIntervalMs = 33;
    static constexpr int drainBatch = 256;
    static constexpr double pruneWindows = 1.25;

private:
    friend class MonitorPanelTestAccess;

    void timerCallback() override;

    /** Appends a lane unless its controller is listed already: the first entry wins, with its label. */
    static void addLane (std::vector<MonitorLane>& lanes, int controller, const juce::String& suffix);

    void addRecord (const MonitorEvent& record);

    void freezeToggled();
    void slotChanged();

    VellicorHostProcessor& processor;
    juce::Label windowLabel;
    juce::Label slotLabel;
    juce::Slider windowSlider;
    juce::ComboBox slotBox;
    juce::TextButton freezeButton { "Freeze" };
    std::map<int, ControllerHistory> controllerHistory;
    std::vector<NoteSpan> noteSpans;
    std::int64_t frozenTime = 0;
    std::vector<float> lineColumns; // the drawing's working space, kept between paints

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorPanel)
};
} // namespace vellicor
