#include "RenderPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <thread>

namespace vellicor
{
namespace
{
/** Keeps only a weak pointer, so the pool lives exactly as long as some rack holds it. */
struct SharedRenderPool
{
    juce::SpinLock lock;
    std::weak_ptr<RenderPool> pool;
};

SharedRenderPool& sharedRenderPool()
{
    static SharedRenderPool holder;
    return holder;
}
} // namespace

std::shared_ptr<RenderPool> RenderPool::getShared()
{
    auto& holder = sharedRenderPool();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto existing = holder.pool.lock())
        return existing;

    // Not make_shared: the holder's weak pointer would keep the pool's memory allocated after its end.
    std::shared_ptr<RenderPool> created (new RenderPool());
    holder.pool = created;
    return created;
}

bool RenderPool::startWorkerThread (juce::Thread& worker)
{
    juce::Thread::RealtimeOptions options;
    options.priority = workerRealtimePriority;

    // Real-time scheduling needs rights the host may not have.
    return worker.startRealtimeThread (options) || worker.startThread (juce::Thread::Priority::highest);
}

RenderPool::RenderPool()
    : RenderPool (numWorkersFor (juce::SystemStats::getNumCpus()), startWorkerThread)
{
}

RenderPool::RenderPool (int numWorkers, const ThreadStarter& start)
{
    workers.reserve ((size_t)juce::jmax (0, numWorkers));

    for (int i = 0; i < numWorkers; ++i)
    {
        auto worker = std::make_unique<Worker> (*this);

        // A worker that never ran would never take items, nor finish when told to stop: the callers and
        // the other workers do its share.
        if (start (*worker))
            workers.push_back (std::move (worker));
    }
}

RenderPool::~RenderPool()
{
    for (auto& worker : workers)
    {
        worker->signalThreadShouldExit();
        worker->wakeEvent.signal();

        if (worker->stopThread (workerStopTimeoutMs))
            while (! worker->finished.load (std::memory_order_acquire))
                std::this_thread::yield();
    }

    workers.clear();
}

bool RenderPool::dispatch (Task& task, const int* items, int count, Piece piece)
{
    Job* job = nullptr;

    for (auto& candidate : jobs)
    {
        if (! candidate.claimed.exchange (true, std::memory_order_acquire))
        {
            job = &candidate;
            break;
        }
    }

    if (job == nullptr)
        return false;

    job->task = &task;
    job->items = items;
    job->count = count;
    job->piece = piece;
    job->denormalsDisabled = juce::FloatVectorOperations::areDenormalsDisabled();
    job->next.store (0, std::memory_order_relaxed);
    job->remaining.store (count, std::memory_order_relaxed);
    // Last, so that a worker that sees the record active also sees it filled.
    job->active.store (true, std::memory_order_release);

    // The caller takes items too, so k items need at most k - 1 helpers.
    const auto numToWake = juce::jmin (count - 1, getNumWorkers());

    for (int i = 0; i < numToWake; ++i)
        workers[(size_t)i]->wakeEvent.signal();

    drainJob (*job);

    while (job->remaining.load() > 0)
        std::this_thread::yield();

    // Sequentially consistent with the workers' busy increment and their read of active: a worker that
    // enters after the caller has seen busy at 0 cannot still see this job as active.
    job->active.store (false, std::memory_order_seq_cst);

    while (job->busy.load() > 0)
        std::this_thread::yield();

    job->claimed.store (false, std::memory_order_release);
    return true;
}

bool RenderPool::takeItem (Job& job, int& index)
{
    auto i = job.next.load();

    while (i < job.count)
    {
        if (job.next.compare_exchange_weak (i, i + 1))
        {
            index = i;
            return true;
        }
    }

    return false;
}

int RenderPool::drainJob (Job& job)
{
    int index = 0;
    int performed = 0;

    while (takeItem (job, index))
    {
        job.task->perform (job.items[index], job.piece);
        job.remaining.fetch_sub (1);
        ++performed;
    }

    return performed;
}

RenderPool::Worker::Worker (RenderPool& owner)
    : juce::Thread ("VH RenderPool")
    , pool (owner)
{
}

RenderPool::Worker::~Worker() = default;

void RenderPool::Worker::run()
{
    // Hosted plug-ins render here as they would on the caller's thread: with the caller's denormal mode
    // (the audio thread renders under ScopedNoDenormals), so they run as fast and give the same output.
    auto denormalsDisabled = juce::FloatVectorOperations::areDenormalsDisabled();

    while (! threadShouldExit())
    {
        wakeEvent.wait (-1);

        // A woken worker scans the whole table, also other racks' records, and scans again for as long
        // as it finds items to take. It does not poll records whose items are all taken: at real-time
        // priority that would starve the callers finishing their last items. A caller that dispatches
        // meanwhile leaves a signal pending, so the next wait returns at once.
        auto tookItems = true;

        while (tookItems && ! threadShouldExit())
        {
            tookItems = false;

            for (auto& job : pool.jobs)
            {
                job.busy.fetch_add (1);

                if (job.active.load (std::memory_order_seq_cst))
                {
                    if (job.denormalsDisabled != denormalsDisabled)
                    {
                        denormalsDisabled = job.denormalsDisabled;
                        juce::FloatVectorOperations::disableDenormalisedNumberSupport (denormalsDisabled);
                    }

                    if (drainJob (job) > 0)
                        tookItems = true;
                }

                job.busy.fetch_sub (1);
            }
        }
    }

    finished.store (true, std::memory_order_release);
}
} // namespace vellicor
