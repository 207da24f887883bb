#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vellicor
{
/** The render threads that every plug-in instance in the process shares.

    A caller hands a task and a list of items (slot indices) to dispatch; idle workers and the calling
    thread take items one at a time and perform them until all are done, and dispatch returns only then. 64 job records
   let up to 64 callers render at the same moment; a caller that finds none free does the work itself.

    The audio thread never blocks here: it claims a record by atomic exchange, wakes workers (taking
    each worker event's own mutex for a moment), renders items itself and yields until the items that
    workers took have finished.
*/
class RenderPool
{
public:
    /** The stretch of the caller's block that one dispatch renders: a block longer than the rack's
        buffers renders in pieces. */
    struct Piece
    {
        int start = 0;
        int numSamples = 0;
    };

    /** The work of one dispatch. perform runs once per item, on the calling thread or on a worker; the
        calls for different items of one dispatch may run at the same time. */
    class Task
    {
    public:
        virtual ~Task() = default;
        virtual void perform (int item, Piece piece) = 0;
    };

    static constexpr int numJobs = 64;
    static constexpr int maxWorkers = 32;
    static constexpr int workerStopTimeoutMs = 2000;
    static constexpr int workerRealtimePriority = 9;

    /** One job record. Only the caller that claimed it writes the plain fields; workers read them only
        while they are counted in busy and have seen active. */
    struct Job
    {
        Task* task = nullptr;
        const int* items = nullptr;
        int count = 0;
        Piece piece;
        /** The caller's denormal mode, which every thread that performs an item takes on. */
        bool denormalsDisabled = false;
        std::atomic<bool> claimed { false };
        std::atomic<bool> active { false };
        std::atomic<int> next { 0 };
        std::atomic<int> remaining { 0 };
        std::atomic<int> busy { 0 };
    };

    /** The process-wide pool, created when no rack holds it. */
    static std::shared_ptr<RenderPool> getShared();

    /** Starts one worker's thread and returns whether it runs. */
    using ThreadStarter = std::function<bool (juce::Thread& worker)>;

    /** Real-time scheduling at workerRealtimePriority where the host's rights allow it, else the highest
        ordinary priority. */
    static bool startWorkerThread (juce::Thread& worker);

    /** numWorkersFor (the logical processors) workers, started with startWorkerThread. */
    RenderPool();
    /** numWorkers workers started with start; a worker whose thread does not start is let go, and the
        pool works with the others (with none, every caller does all its items itself). */
    RenderPool (int numWorkers, const ThreadStarter& start);
    /** Stops the workers one after another, each within workerStopTimeoutMs. */
    ~RenderPool();

    /** Performs task on every item with the workers' help and returns when all have finished; returns
        false, having done nothing, when all job records are taken. task and items must stay valid until
        then. Any number of audio threads may call it at once. */
    bool dispatch (Task& task, const int* items, int count, Piece piece);

    /** The workers whose threads run. */
    int getNumWorkers() const noexcept { return (int)workers.size(); }

    /** One worker per logical processor but one, at least one and at most maxWorkers. */
    static constexpr int numWorkersFor (int logicalProcessors) noexcept
    {
        return std::clamp (logicalProcessors - 1, 1, maxWorkers);
    }

private:
    class Worker : public juce::Thread
    {
    public:
        explicit Worker (RenderPool& owner);
        ~Worker() override;
        void run() override;

        RenderPool& pool;
        juce::WaitableEvent wakeEvent;
        /** Set as the last thing run does, so the thread that deletes the worker is ordered after every
            access the worker made. */
        std::atomic<bool> finished { false };
    };

    /** Takes and performs items of the record until none is left to take; returns how many it did. */
    static int drainJob (Job& job);
    /** Takes the next item index, or returns false when none is left. Never moves next past count. */
    static bool takeItem (Job& job, int& index);

    std::array<Job, numJobs> jobs;
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE (RenderPool)
};
} // namespace vellicor
