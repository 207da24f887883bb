#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vellicor
{
/** The render threads that every plug-in instance in the process shares.

    A caller hands a list of items (slot indices) to dispatch; idle workers and the calling thread take
    items one at a time until all are done, and dispatch returns only then. 64 job records let up to 64
    callers render at the same moment; a caller that finds none free does the work itself.

    The audio thread never blocks here: it claims a record by atomic exchange, wakes workers (taking
    each worker event's own mutex for a moment), renders items itself and yields until the items that
    workers took have finished.
*/
class RenderPool
{
public:
    /** Performs one item: context, item value, sample count, element (the element array's entry for
        that item value). */
    using JobFunction = void (*) (void* context, int item, int numSamples, void* element);

    static constexpr int numJobs = 64;
    static constexpr int maxWorkers = 32;
    static constexpr int workerStopTimeoutMs = 2000;
    static constexpr int workerRealtimePriority = 9;

    struct Job
    {
        void* context = nullptr;
        JobFunction function = nullptr;
        const int* items = nullptr;
        juce::MidiBuffer* elements = nullptr;
        int count = 0;
        int numSamples = 0;
        std::atomic<bool> claimed { false };
        std::atomic<bool> active { false };
        std::atomic<int> next { 0 };
        std::atomic<int> remaining { 0 };
        std::atomic<int> busy { 0 };
    };

    /** The process-wide pool, created when no rack holds it. */
    static std::shared_ptr<RenderPool> getShared();

    RenderPool();
    ~RenderPool();

    /** Runs function on every item with the workers' help and returns when all have finished; returns
        false, having done nothing, when all job records are taken. items must stay valid until then. */
    bool dispatch (JobFunction function, void* context, const int* items, int count, juce::MidiBuffer* elements,
                   int numSamples);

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
