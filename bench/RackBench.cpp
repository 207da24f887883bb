// Renders 16 instances of the test instrument (VhTestSynth, a fixed cost per sample) four ways, taking
// turns rep by rep so that every ratio compares timings taken moments apart:
//   direct   the 16 instances called one after another in a loop, summed into one output: the floor;
//   serial   the rack, every slot on the calling thread ("multicore" off);
//   pool     the rack on the render pool ("multicore" on);
//   threads  what the machine itself gives: the same 16 instances rendered by plain threads, the caller
//            and min(cores, 16) - 1 others, each rendering its own fixed share for the whole turn without
//            waiting for the others (no pool, nothing woken per block);
// then where the pool's time goes: the instrument's own work as 16 items straight on the pool, timed from
// inside the items (the caller's first item starts once it has woken the workers; each worker's first
// item starts once it is awake), dispatched back to back as the ways above render and then once per block
// period as a host's audio thread calls, the workers asleep in between; then the render workers' CPU time
// while the process is idle. Every figure is the spread (min, median, max) over the reps or dispatches.
//
// Usage: RackBench [cost steps per sample, default 200] [reps, default 15]

#include "BenchReport.h"
#include "Rack/InstrumentRack.h"
#include "TestPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

using namespace vellicor;

namespace
{
constexpr int numInstances = numSlots;
constexpr double sampleRate = 44100.0;
constexpr double secondsPerTurn = 0.25;
const int blockSizes[] = { 64, 128, 512 };

using Clock = std::chrono::steady_clock;

/** A thread scheduled as the pool's workers are (real-time where the rights allow it), running body. */
class ScheduledThread : public juce::Thread
{
public:
    ScheduledThread (const juce::String& name, std::function<void()> bodyToRun)
        : juce::Thread (name)
        , body (std::move (bodyToRun))
    {
        RenderPool::startWorkerThread (*this);
    }

    ~ScheduledThread() override { stopThread (-1); }

    void run() override { body(); }

    static bool isRealtime()
    {
        int policy = 0;
        sched_param parameters {};
        pthread_getschedparam (pthread_self(), &policy, &parameters);
        return policy == SCHED_FIFO || policy == SCHED_RR;
    }

private:
    std::function<void()> body;
};

std::unique_ptr<juce::AudioPluginInstance> loadSynth (int cost)
{
    auto instance = testplugins::load ("VhTestSynth");

    if (instance != nullptr)
        testplugins::apply (*instance, testplugins::Settings().withCost (cost));

    return instance;
}

using SlotMidi = std::array<juce::MidiBuffer, numInstances>;

/** A note in the first block of a turn, nothing after it: the instrument keeps sounding. */
void fillMidi (juce::MidiBuffer& midi, int instance, int block)
{
    midi.clear();

    if (block == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1 + instance, 48 + instance, (juce::uint8)100), 0);
}

void fillMidi (SlotMidi& midi, int block)
{
    for (int i = 0; i < numInstances; ++i)
        fillMidi (midi[(size_t)i], i, block);
}

/** What the machine gives without a pool: the caller and numThreads - 1 helper threads (scheduled as the
    pool's workers are) each render their own share of the instances, instance s belonging to share
    s % numThreads, for a whole turn of blocks without waiting for each other, each into buffers of its
    own. A turn takes as long as its slowest share; nothing is woken or waited for per block. */
class PlainThreads
{
public:
    PlainThreads (const std::array<juce::AudioPluginInstance*, numInstances>& instancesToUse, int numThreadsToUse)
        : instances (instancesToUse)
        , numThreads (numThreadsToUse)
    {
        for (int t = 1; t < numThreads; ++t)
            helpers.push_back (std::make_unique<ScheduledThread> ("plain thread", [this, t] { helperLoop (t); }));
    }

    ~PlainThreads()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }

        changed.notify_all();
        helpers.clear();
    }

    void prepare (int blockSize)
    {
        for (auto& b : buffers)
            b.setSize (2, blockSize);

        for (auto& m : midi)
            m.ensureSize (4096);
    }

    /** Renders numBlocks blocks of every share; returns when the slowest share is done. */
    void renderTurn (int numBlocks)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            blocksInTurn = numBlocks;
            sharesDone = 0;
            ++turn;
        }

        changed.notify_all();
        renderShare (0, numBlocks);

        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return sharesDone == numThreads - 1; });
    }

private:
    void renderShare (int share, int numBlocks)
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int s = share; s < numInstances; s += numThreads)
            {
                auto& b = buffers[(size_t)s];
                fillMidi (midi[(size_t)s], s, block);
                b.clear();
                instances[(size_t)s]->processBlock (b, midi[(size_t)s]);
            }
        }
    }

    void helperLoop (int share)
    {
        auto seen = 0;

        for (;;)
        {
            int numBlocks = 0;
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [&] { return quit || turn != seen; });

                if (quit)
                    return;

                seen = turn;
                numBlocks = blocksInTurn;
            }

            renderShare (share, numBlocks);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                ++sharesDone;
            }

            changed.notify_all();
        }
    }

    const std::array<juce::AudioPluginInstance*, numInstances> instances;
    const int numThreads;
    std::array<juce::AudioBuffer<float>, numInstances> buffers;
    SlotMidi midi;
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0, blocksInTurn = 0, sharesDone = 0; // under mutex
    bool quit = false;
    std::vector<std::unique_ptr<ScheduledThread>> helpers;
};

/** CPU seconds used so far by the threads with the given name. */
double cpuSecondsOfThreads (const juce::String& name)
{
    double total = 0.0;
    const auto ticks = (double)sysconf (_SC_CLK_TCK);

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;

        // Fields after the parenthesised command: state is field 3, utime 14, stime 15.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        total += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticks;
    }

    return total;
}

/** Items that each do the work one VhTestSynth does for a block (cost steps per sample) and note when and
    where they started. */
class WakeUpProbe : public RenderPool::Task
{
public:
    struct Times
    {
        double callerFirstItem; // after the dispatch began, in microseconds
        double medianWorkerFirstItem;
        double lastWorkerFirstItem;
    };

    WakeUpProbe (int costPerSample, int blockSize)
        : steps (costPerSample * blockSize)
    {
    }

    /** One dispatch of numInstances items on the pool, from the calling thread. */
    Times dispatch (RenderPool& pool)
    {
        std::array<int, numInstances> items {};

        for (int i = 0; i < numInstances; ++i)
            items[(size_t)i] = i;

        dispatchStart = Clock::now();
        pool.dispatch (*this, items.data(), numInstances, { 0, 0 });

        const auto caller = std::this_thread::get_id();
        auto callerFirst = 0.0;
        std::vector<double> workerFirsts;

        for (const auto& item : started)
        {
            auto first = item.micros;

            for (const auto& other : started)
                if (other.thread == item.thread)
                    first = std::min (first, other.micros);

            if (item.micros != first)
                continue; // only each thread's first item

            if (item.thread == caller)
                callerFirst = first;
            else
                workerFirsts.push_back (first);
        }

        std::sort (workerFirsts.begin(), workerFirsts.end());

        if (workerFirsts.empty())
            return { callerFirst, 0.0, 0.0 };

        return { callerFirst, workerFirsts[workerFirsts.size() / 2], workerFirsts.back() };
    }

    void perform (int item, RenderPool::Piece) override
    {
        started[(size_t)item] = { std::this_thread::get_id(),
                                  std::chrono::duration<double, std::micro> (Clock::now() - dispatchStart).count() };

        // The test instrument's own loop.
        auto work = 0.5f;

        for (int step = 0; step < steps; ++step)
            work = work * 0.999f + 0.001f;

        sink.store (work, std::memory_order_relaxed);
    }

private:
    struct Start
    {
        std::thread::id thread;
        double micros = 0.0;
    };

    const int steps;
    std::atomic<float> sink { 0.0f };
    Clock::time_point dispatchStart;
    std::array<Start, numInstances> started {};
};

enum Way
{
    direct,
    serial,
    pool,
    threads,
    numWays
};
} // namespace

int main (int argc, char** argv)
{
    bench::Report report ("RackBench");
    const juce::ScopedJuceInitialiser_GUI juce;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const auto cost = argc > 1 ? juce::jmax (0, atoi (argv[1])) : 200;
    const auto reps = argc > 2 ? juce::jmax (1, atoi (argv[2])) : 15;
    const auto cores = juce::SystemStats::getNumCpus();
    const auto numThreads = juce::jmin (cores, numInstances);

    InstrumentRack rack;
    std::array<juce::AudioPluginInstance*, numInstances> instances {};

    for (int i = 0; i < numInstances; ++i)
    {
        auto instance = loadSynth (cost);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot load %s\n",
                          testplugins::testPluginBundle ("VhTestSynth").getFullPathName().toRawUTF8());
            return 1;
        }

        instances[(size_t)i] = instance.get();
        rack.setPlugin (i, InstrumentRack::PluginRole::instrument, std::move (instance));
    }

    const auto numWorkers = RenderPool::getShared()->getNumWorkers();
    std::printf ("16 x VhTestSynth, %d steps of work per sample; %d reps of %.2f s of audio per way, ways taking "
                 "turns\n%d logical processors, %d render workers, %d plain threads\n\n",
                 cost, reps, secondsPerTurn, cores, numWorkers, numThreads);

    PlainThreads plainThreads (instances, numThreads);
    SlotMidi midi;

    for (auto& m : midi)
        m.ensureSize (4096);

    report.printHeader();

    for (const auto blockSize : blockSizes)
    {
        const auto numBlocks = (int)(secondsPerTurn * sampleRate / blockSize);
        rack.prepare (sampleRate, blockSize, false);
        plainThreads.prepare (blockSize);

        juce::AudioBuffer<float> output (2, blockSize);
        juce::AudioBuffer<float> scratch (2, blockSize);

        const auto renderBlock = [&] (int way, int block)
        {
            fillMidi (midi, block);
            output.clear();

            switch (way)
            {
                case direct:
                    for (int i = 0; i < numInstances; ++i)
                    {
                        scratch.clear();
                        instances[(size_t)i]->processBlock (scratch, midi[(size_t)i]);
                        output.addFrom (0, 0, scratch, 0, 0, blockSize);
                        output.addFrom (1, 0, scratch, 1, 0, blockSize);
                    }
                    break;
                case serial:
                case pool:
                    rack.process (output, midi.data(), nullptr);
                    break;
                default:
                    break;
            }
        };

        std::array<std::vector<double>, numWays> times;
        auto realtime = false;

        // On a thread scheduled like the pool's workers, as a DAW's audio thread is; prepare stays on the
        // message thread, which hosted plug-ins may need then.
        const ScheduledThread audioThread (
            "bench audio",
            [&]
            {
                realtime = ScheduledThread::isRealtime();

                for (int rep = 0; rep < reps; ++rep)
                {
                    for (int turn = 0; turn < numWays; ++turn)
                    {
                        const auto way = (rep + turn) % numWays; // every way takes every place in the order
                        rack.setMulticore (way == pool);

                        const auto start = Clock::now();

                        if (way == threads)
                            plainThreads.renderTurn (numBlocks);
                        else
                            for (int block = 0; block < numBlocks; ++block)
                                renderBlock (way, block);

                        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;

                        times[(size_t)way].push_back (elapsed.count() / numBlocks);
                    }
                }
            });

        while (audioThread.isThreadRunning())
            juce::Thread::sleep (10);

        if (blockSize == blockSizes[0])
            std::printf ("rendering thread and workers: %s\n\n", realtime ? "real-time" : "not real-time (no rights)");

        const auto ratios = [&] (int numerator, int denominator)
        {
            std::vector<double> r;

            for (int rep = 0; rep < reps; ++rep)
                r.push_back (times[(size_t)numerator][(size_t)rep] / times[(size_t)denominator][(size_t)rep]);

            return bench::Spread::of (r);
        };

        // Where the pool's time goes: the instrument's work as 16 items, dispatched one block after
        // another as the ways above render them, then once per block period as a host's audio thread would,
        // the workers falling asleep between blocks.
        std::array<std::array<std::vector<double>, 3>, 2> wakeUps;
        const auto blockPeriod = std::chrono::duration<double> (blockSize / sampleRate);
        const ScheduledThread probeThread ("bench audio",
                                           [&]
                                           {
                                               WakeUpProbe probe (cost, blockSize);
                                               auto pool = RenderPool::getShared();

                                               for (int paced = 0; paced < 2; ++paced)
                                               {
                                                   for (int block = 0; block < numBlocks; ++block)
                                                   {
                                                       const auto start = Clock::now();
                                                       const auto t = probe.dispatch (*pool);
                                                       wakeUps[(size_t)paced][0].push_back (t.callerFirstItem);
                                                       wakeUps[(size_t)paced][1].push_back (t.medianWorkerFirstItem);
                                                       wakeUps[(size_t)paced][2].push_back (t.lastWorkerFirstItem);

                                                       if (paced == 1)
                                                           std::this_thread::sleep_until (start + blockPeriod);
                                                   }
                                               }
                                           });

        while (probeThread.isThreadRunning())
            juce::Thread::sleep (10);

        const auto row = std::to_string (blockSize);
        const auto ideal = std::to_string (numThreads);
        report.add ({ row, "serial: time per block", "us", bench::Spread::of (times[serial]), "" });
        report.add ({ row, "serial / direct", "ratio", ratios (serial, direct), "<= 1.03" });
        report.add ({ row, "pool speed-up (serial / pool)", "x", ratios (serial, pool), "of " + ideal });
        report.add ({ row, "plain threads speed-up (serial / threads)", "x", ratios (serial, threads), "of " + ideal });
        report.add ({ row, "pool / plain threads (threads / pool)", "ratio", ratios (threads, pool),
                      blockSize == 512   ? ">= 0.90"
                      : blockSize == 128 ? ">= 0.75"
                                         : "" });
        // Row "<block size> paced": once a block period.
        for (int paced = 0; paced < 2; ++paced)
        {
            const auto wakeRow = paced == 0 ? row : row + " paced";
            const auto& w = wakeUps[(size_t)paced];
            report.add ({ wakeRow, "wake-up: caller's first item", "us", bench::Spread::of (w[0]), "" });
            report.add ({ wakeRow, "wake-up: median worker's first item", "us", bench::Spread::of (w[1]), "" });
            report.add ({ wakeRow, "wake-up: last worker's first item", "us", bench::Spread::of (w[2]), "" });
        }
    }

    rack.release();

    std::printf ("\njuce::AudioProcessorGraph (JUCE 7.0.5) renders its nodes one after another on the calling "
                 "thread: its figure would be the serial one.\n\n");

    const auto idleSeconds = 2.0;
    const auto before = cpuSecondsOfThreads ("VH RenderPool");
    juce::Thread::sleep ((int)(idleSeconds * 1000));
    const auto idle = cpuSecondsOfThreads ("VH RenderPool") - before;
    report.add ({ "idle",
                  "render workers' CPU over 2 s idle",
                  "s",
                  { idle, idle, idle },
                  "0 (resolution " + juce::String (1.0 / (double)sysconf (_SC_CLK_TCK), 2).toStdString() + " s)" });
    return 0;
}
