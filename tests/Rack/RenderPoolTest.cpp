/*
 * Tests the render pool: how many workers it makes for a processor count, that concurrent
 * dispatches run their items once with the given piece, that a dispatch beyond the job records is
 * refused, that the shared pool lives as long as its last holder, and that a pool works with
 * whichever workers started and is destroyed promptly. Worker threads are counted by name under
 * /proc/self/task, with polling because names and exits lag. CallerJob writes each item's run into
 * a record that the caller checks after dispatch returns.
 */
#include "Rack/RenderPool.h"
#include "PoolBlocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace vellicor;

namespace
{
/** Render-pool threads alive in this process, by their thread name. */
int countWorkerThreads()
{
    int count = 0;

    // Each task directory's comm file holds that thread's name with a trailing newline, hence the
    // trim before comparing.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "VH RenderPool")
            ++count;

    return count;
}

/** Threads take their names once they run, and leave the process list a moment after they end. */
int settledWorkerThreads (int expected)
{
    // Polls at most 500 times, 10 ms apart (about 5 seconds), then returns whatever count it
    // finds, so a mismatch fails the assertion instead of hanging.
    for (int i = 0; i < 500 && countWorkerThreads() != expected; ++i)
        juce::Thread::sleep (10);

    return countWorkerThreads();
}

/** One caller's job: every item writes its own record with plain stores, which the caller reads after
    dispatch returns; ThreadSanitizer reports any item that is not ordered before that. */
struct Record
{
    // Counts perform calls for this item; piece and thread keep the last call's values.
    int runs = 0;
    RenderPool::Piece piece;
    std::thread::id thread;
};

struct CallerJob : public RenderPool::Task
{
    // Indexed by item number, so it must hold the largest item before a dispatch.
    std::vector<Record> records;
    // Atomic because items run concurrently on workers; relaxed is enough since only the total is
    // read, by the caller after its dispatches.
    std::atomic<int> onOtherThreads { 0 };
    std::thread::id caller;

    void perform (int item, RenderPool::Piece piece) override
    {
        auto& record = records[(size_t)item];
        ++record.runs;
        record.piece = piece;
        record.thread = std::this_thread::get_id();

        // Tells items taken by a worker from those the calling thread ran itself.
        if (record.thread != caller)
            onOtherThreads.fetch_add (1, std::memory_order_relaxed);

        // A little work, so items overlap between threads.
        volatile float x = 0.0f;
        // Work grows with the item: item 0 loops 200 times, item 15 loops 950. volatile keeps the
        // loop from being removed.
        for (int i = 0; i < 200 + 50 * item; ++i)
            x = x * 0.5f + 1.0f;
    }
};

/** Notes that it ran. */
struct RunMarker : public RenderPool::Task
{
    std::atomic<bool> ran { false };
    void perform (int, RenderPool::Piece) override { ran.store (true); }
};
} // namespace

TEST (RenderPool, WorkerCountFollowsTheLogicalProcessors)
{
    // Pairs of logical processors and expected workers: one fewer than the processors, at least 1
    // and at most 32; 8 gives 7, 1 gives 1, 128 gives 32.
    const std::pair<int, int> cases[] = { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 8, 7 }, { 32, 31 }, { 33, 32 }, { 128, 32 } };

    for (const auto& [cpus, workers] : cases)
        EXPECT_EQ (RenderPool::numWorkersFor (cpus), workers) << cpus << " logical processors";

    const auto pool = RenderPool::getShared();
    // The shared pool applies the same rule to this machine's processor count.
    EXPECT_EQ (pool->getNumWorkers(), RenderPool::numWorkersFor (juce::SystemStats::getNumCpus()));
}

TEST (RenderPool, EveryItemOfEveryDispatchRunsExactlyOnceUnderManyCallers)
{
    const auto pool = RenderPool::getShared();
    constexpr int numCallers = 6;
    constexpr int dispatchesPerCaller = 1500;
    constexpr int maxItems = 16;
    std::atomic<int> failures { 0 };
    std::atomic<int> helped { 0 };
    std::vector<std::thread> callers;

    for (int c = 0; c < numCallers; ++c)
    {
        callers.emplace_back (
            [&, c]
            {
                // Seeded with c + 1, so each caller gets its own repeatable sequence.
                juce::Random random (c + 1);
                CallerJob job;
                job.caller = std::this_thread::get_id();

                for (int d = 0; d < dispatchesPerCaller; ++d)
                {
                    // Items in a shuffled order, as the rack passes its active slots in any order.
                    const auto count = 1 + random.nextInt (maxItems);
                    std::vector<int> items;

                    // Inserting i at a random position among the first i + 1 builds a shuffle of 0
                    // to count - 1; count 3 may go [0], [1,0], [1,2,0].
                    for (int i = 0; i < count; ++i)
                        items.insert (items.begin() + random.nextInt (i + 1), i);

                    // All 16 records are reset, so items at or beyond count must stay at zero
                    // runs, which catches stray runs.
                    job.records.assign ((size_t)maxItems, {});

                    // start cycles through 0 to 4 and numSamples grows with d, so each dispatch's
                    // piece differs and the records must echo it.
                    const RenderPool::Piece piece { d % 5, 64 + d };

                    if (! pool->dispatch (job, items.data(), count, piece))
                    {
                        failures.fetch_add (1);
                        continue;
                    }

                    for (int i = 0; i < maxItems; ++i)
                    {
                        const auto& record = job.records[(size_t)i];
                        const auto expectedRuns = i < count ? 1 : 0;

                        if (record.runs != expectedRuns || (i < count && (record.piece.start != piece.start ||
                                                                          record.piece.numSamples != piece.numSamples)))
                            failures.fetch_add (1);
                    }
                }

                // Zero over all callers would mean the callers ran every item themselves.
                helped.fetch_add (job.onOtherThreads.load());
            });
    }

    for (auto& t : callers)
        t.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (helped.load(), 0) << "no item ever ran on a worker";
}

TEST (RenderPool, TheSixtyFifthSimultaneousDispatchFindsNoRecord)
{
    const auto pool = RenderPool::getShared();
    // As used here, the blocker counts entries in entered and holds each item until release is
    // set.
    PoolBlocker blocker;

    std::vector<std::thread> callers;
    std::atomic<int> accepted { 0 };
    const int item = 0;

    // numJobs callers each block one item, so every job record is taken at once.
    for (int i = 0; i < RenderPool::numJobs; ++i)
        callers.emplace_back (
            [&]
            {
                if (pool->dispatch (blocker, &item, 1, { 0, 32 }))
                    accepted.fetch_add (1);
            });

    // Waits until all blocked items have started, so no record is free for the next dispatch.
    while (blocker.entered.load() < RenderPool::numJobs)
        std::this_thread::yield();

    RunMarker marker;
    // With no record free, dispatch returns false at once and never runs the task.
    EXPECT_FALSE (pool->dispatch (marker, &item, 1, { 0, 32 }));
    EXPECT_FALSE (marker.ran.load());

    // Lets the blocked items return, so their dispatches finish and free their records.
    blocker.release.store (true);

    for (auto& t : callers)
        t.join();

    EXPECT_EQ (accepted.load(), RenderPool::numJobs);
    EXPECT_TRUE (pool->dispatch (marker, &item, 1, { 0, 32 })) << "records are free again";
    EXPECT_TRUE (marker.ran.load());
}

TEST (RenderPool, LivesAsLongAsItsLastHolder)
{
    // Other tests' pools must be gone and their threads exited, or the counts below are off.
    ASSERT_EQ (settledWorkerThreads (0), 0) << "no pool may exist before this test";

    auto first = RenderPool::getShared();
    auto second = RenderPool::getShared();
    EXPECT_EQ (first, second);
    const auto numWorkers = first->getNumWorkers();
    EXPECT_EQ (settledWorkerThreads (numWorkers), numWorkers);

    const std::weak_ptr<RenderPool> watched = first;
    first.reset();
    EXPECT_FALSE (watched.expired()) << "one holder still has it";
    // Counted at once: one holder remains, so no worker should have ended.
    EXPECT_EQ (countWorkerThreads(), numWorkers);

    second.reset();
    EXPECT_TRUE (watched.expired());
    // The last holder's reset destroys the pool; settling waits for its threads to leave the list.
    EXPECT_EQ (settledWorkerThreads (0), 0) << "the last holder's release stops every worker";

    auto fresh = RenderPool::getShared();
    EXPECT_EQ (settledWorkerThreads (numWorkers), numWorkers) << "a later holder gets a new pool with new workers";

    CallerJob job;
    job.records.resize (4);
    const int items[] = { 0, 1, 2, 3 };
    EXPECT_TRUE (fresh->dispatch (job, items, 4, { 0, 16 }));

    for (const auto& record : job.records)
        EXPECT_EQ (record.runs, 1);
}

namespace
{
/** Destroys the pool on this thread; ends the process when that takes longer than timeoutMs (a pool that
    hangs in its destructor would otherwise hang the suite). */
void destroyPromptly (std::unique_ptr<RenderPool> pool, int timeoutMs)
{
    // A hung destructor blocks this thread, so only another thread can end the run with a message.
    juce::WaitableEvent destroyed;
    std::thread watchdog (
        [&destroyed, timeoutMs]
        {
            if (! destroyed.wait (timeoutMs))
            {
                std::fputs ("the render pool's destructor did not return\n", stderr);
                std::abort();
            }
        });

    // The destructor runs here; the signal comes only after it returns.
    pool.reset();
    destroyed.signal();
    watchdog.join();
}
} // namespace

TEST (RenderPool, WorksWithTheWorkersThatStartedAndGoesPromptly)
{
    struct Case
    {
        const char* what;
        int numWorkers;
        // starts decides from the attempt index whether a worker is started; started is how many
        // workers should then run.
        bool (*starts) (int attempt);
        int started;
    };

    // With 5 workers, every other start succeeds for attempts 0, 2 and 4, giving 3.
    const Case cases[] = {
        { "no worker starts", 4, [] (int) { return false; }, 0 },
        { "every other worker starts", 5, [] (int attempt) { return attempt % 2 == 0; }, 3 },
        { "every worker starts", 3, [] (int) { return true; }, 3 },
    };

    const auto threadsBefore = countWorkerThreads();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int attempt = 0;
        auto pool =
            std::make_unique<RenderPool> (c.numWorkers, [&] (juce::Thread& worker)
                                          { return c.starts (attempt++) && RenderPool::startWorkerThread (worker); });
        // The constructor calls the start function once per requested worker.
        EXPECT_EQ (attempt, c.numWorkers);
        EXPECT_EQ (pool->getNumWorkers(), c.started);
        // Measured from threadsBefore, so threads already running elsewhere in the process do not
        // upset the count.
        EXPECT_EQ (settledWorkerThreads (threadsBefore + c.started), threadsBefore + c.started);

        for (int round = 0; round < 50; ++round)
        {
            CallerJob job;
            job.caller = std::this_thread::get_id();
            job.records.resize (16);
            const int items[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
            // All 16 items must run even with no workers, so the caller runs what no worker takes.
            ASSERT_TRUE (pool->dispatch (job, items, 16, { 0, 32 }));

            for (const auto& record : job.records)
                EXPECT_EQ (record.runs, 1);

            if (c.started == 0)
            {
                // With no workers started, every item ran on the caller's thread.
                EXPECT_EQ (job.onOtherThreads.load(), 0);
            }
        }

        destroyPromptly (std::move (pool), 20000);
        // Destruction must take every started worker's thread with it.
        EXPECT_EQ (settledWorkerThreads (threadsBefore), threadsBefore);
    }
}
