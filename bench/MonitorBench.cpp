// Cost of one Monitor tab tick on the message thread: draining the capture ring, pruning the histories and
// painting the panel (958 x 608, the tab's size in a default window) with 10 monitored lanes over a 30 s
// window full of events, as a share of the tick's 33 ms frame. Prints figures; it is not a test.
// Usage: MonitorBench [repetitions, default 25]

#include "BenchReport.h"
#include "Editor/MonitorPanel.h"
#include "Processor/VellicorHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace vellicor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double windowSeconds = 30.0;
constexpr double frameMs = 33.0;
constexpr int panelWidth = 958;
constexpr int panelHeight = 608;
constexpr int controllers[] = { 10, 11, 12, 13, 14, 15, 16, 17, 20, 21 };
constexpr std::int64_t step = 240; // 5 ms: every monitored controller moves, in and out, 200 times a second

void setParameter (VellicorHostProcessor& processor, const juce::String& id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** What a busy slot sends the monitor: all ten controllers in and out every 5 ms (4000 records a
    second) and a note every 60 ms held for 50 ms, as one time-ordered stream of records. */
class CaptureStream
{
public:
    /** Writes records into the ring until it is full or the stream reaches until; returns how many. */
    int fill (MonitorCapture& monitor, std::int64_t until = -1)
    {
        int written = 0;

        for (;;)
        {
            if (pending.empty())
            {
                if (until >= 0 && time >= until)
                    break;

                makeStep();
            }

            int start1, size1, start2, size2;
            monitor.fifo.prepareToWrite (1, start1, size1, start2, size2);

            if (size1 < 1)
                break;

            monitor.events[(size_t)start1] = pending.back();
            monitor.fifo.finishedWrite (1);
            pending.pop_back();
            ++written;
        }

        return written;
    }

    /** The capture clock just after the newest record. */
    std::int64_t clock() const { return time; }

private:
    void makeStep()
    {
        std::vector<MonitorEvent> records;
        const auto n = time / step;

        for (size_t c = 0; c < std::size (controllers); ++c)
        {
            const auto phase = (int)((n + (std::int64_t)c * 37) % 254);
            const auto value = (std::uint8_t) (phase < 127 ? phase : 253 - phase);
            records.push_back ({ time, controllerIn, (std::uint8_t)controllers[c], value, 1 });
            records.push_back (
                { time, controllerOut, (std::uint8_t)controllers[c], (std::uint8_t) (value / 2 + 20), 1 });
        }

        if (n % 12 == 0)
            records.push_back ({ time, noteOnOut, (std::uint8_t) (40 + (n / 12) % 36), 100, 1 });

        if (n % 12 == 10)
            records.push_back ({ time, noteOffOut, (std::uint8_t) (40 + (n / 12) % 36), 0, 1 });

        // Kept newest first, so the next record to write is at the back.
        pending.assign (records.rbegin(), records.rend());
        time += step;
    }

    std::int64_t time = 0;
    std::vector<MonitorEvent> pending;
};

/** This thread's CPU time in ms: unlike the wall clock, it leaves out the time other processes on a busy
    machine take from the thread. */
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec * 1.0e-6;
}

struct TickTimes
{
    std::vector<double> drain, prune, paint, total, wall;
    std::vector<double> records;
};

/** One scenario: the ring holds what arrived since the last tick (a full ring, or the 33 ms of a
    steady tick); times the tick's three steps over the repetitions. */
TickTimes measure (MonitorPanel& panel, VellicorHostProcessor& processor, CaptureStream& stream, bool fullRing,
                   int repetitions)
{
    TickTimes times;
    juce::Image image (juce::Image::ARGB, panelWidth, panelHeight, true);
    const auto steadyTick = (std::int64_t) (frameMs * 0.001 * sampleRate);

    for (int r = -3; r < repetitions; ++r)
    {
        const auto written =
            fullRing ? stream.fill (processor.monitor) : stream.fill (processor.monitor, stream.clock() + steadyTick);
        processor.monitor.sampleClock = stream.clock();
        image.clear (image.getBounds());

        const auto wallStart = std::chrono::steady_clock::now();
        const auto start = threadCpuMs();
        panel.drainCaptureFifo();
        const auto drained = threadCpuMs();
        panel.pruneHistory();
        const auto pruned = threadCpuMs();
        {
            // The whole panel with its controls, as the tick's repaint draws it.
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
        }
        const auto painted = threadCpuMs();
        const auto wall =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - wallStart).count();

        if (r < 0)
            continue; // warming up

        times.drain.push_back (drained - start);
        times.prune.push_back (pruned - drained);
        times.paint.push_back (painted - pruned);
        times.total.push_back (painted - start);
        times.wall.push_back (wall);
        times.records.push_back (written);
    }

    return times;
}

void report (bench::Report& out, const char* row, const TickTimes& t, bool withTarget)
{
    out.add ({ row, "records drained", "records", bench::Spread::of (t.records), "" });
    out.add ({ row, "drain (CPU)", "ms", bench::Spread::of (t.drain), "" });
    out.add ({ row, "prune (CPU)", "ms", bench::Spread::of (t.prune), "" });
    out.add ({ row, "paint (CPU)", "ms", bench::Spread::of (t.paint), "" });
    out.add ({ row, "tick (CPU)", "ms", bench::Spread::of (t.total), withTarget ? "< 5" : "" });
    out.add ({ row, "tick (wall clock)", "ms", bench::Spread::of (t.wall), "" });

    std::vector<double> share;

    for (const auto ms : t.total)
        share.push_back (100.0 * ms / frameMs);

    out.add ({ row, "tick (CPU) / 33 ms frame", "%", bench::Spread::of (share), withTarget ? "< 15" : "" });
}
} // namespace

int main (int argc, char** argv)
{
    const auto repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 25;

    juce::ScopedJuceInitialiser_GUI gui;
    VellicorHostProcessor processor;
    processor.monitor.sampleRate = sampleRate;

    // Ten lanes: eight on their own controllers, the phrase controller and one follower.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        setParameter (processor, laneParameterId (lane, laneSuffix::on), 1.0f);
        setParameter (processor, laneParameterId (lane, laneSuffix::cc), (float)controllers[lane]);
    }

    setParameter (processor, parameterIds::phraseOn, 1.0f);
    setParameter (processor, parameterIds::phraseCc, (float)controllers[8]);
    setParameter (processor, parameterIds::phraseDepthCc, (float)controllers[9]);

    MonitorPanel panel (processor);
    panel.setSize (panelWidth, panelHeight);

    for (auto* child : panel.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            slider->setValue (windowSeconds, juce::dontSendNotification);

    if (panel.collectLanes().size() != std::size (controllers))
    {
        std::fprintf (stderr, "expected %d lanes\n", (int)std::size (controllers));
        return 1;
    }

    // The histories hold what pruning keeps: 1.25 windows, 37.5 s.
    CaptureStream stream;
    const auto kept = (std::int64_t) (windowSeconds * MonitorPanel::pruneWindows * sampleRate);

    while (stream.clock() < kept)
    {
        stream.fill (processor.monitor, kept);
        panel.drainCaptureFifo();
    }

    processor.monitor.sampleClock = stream.clock();
    panel.pruneHistory();

    std::printf ("Monitor tick at %d x %d, %d lanes, %.0f s window at %.0f Hz, %d repetitions\n", panelWidth,
                 panelHeight, (int)std::size (controllers), windowSeconds, sampleRate, repetitions);
    std::printf ("history: %d controller records and %d notes a second over %.1f s\n", 4000, 16,
                 windowSeconds * MonitorPanel::pruneWindows);

    bench::Report out ("MonitorBench");
    out.printHeader();
    report (out, "full", measure (panel, processor, stream, true, repetitions), true);
    report (out, "steady", measure (panel, processor, stream, false, repetitions), false);
    return 0;
}
