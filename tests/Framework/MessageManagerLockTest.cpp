#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** Work the message thread gives itself until a deadline: each message counts itself and posts the
    next, so the message thread is always busy and takes lock requests up between its own messages. */
class SelfPostingWork
{
public:
    SelfPostingWork (int& counterToUse, Clock::time_point deadlineToUse)
        : counter (counterToUse)
        , deadline (deadlineToUse)
    {
        post();
    }

    bool hasEnded() const { return ended; }
    int messages() const { return numMessages; }

private:
    void post()
    {
        juce::MessageManager::callAsync (
            [this]
            {
                ++counter;
                ++numMessages;

                if (Clock::now() < deadline)
                    post();
                else
                    ended = true;
            });
    }

    int& counter;
    const Clock::time_point deadline;
    int numMessages = 0;
    bool ended = false;
};

/** Reads every byte of an object; ThreadSanitizer checks each read against the object's last writes. */
void readAllBytes (const void* object, size_t size)
{
    auto* bytes = static_cast<const volatile unsigned char*> (object);

    for (size_t i = 0; i < size; ++i)
        (void)bytes[i];
}

void overwrite (void* object, size_t size)
{
    auto* bytes = static_cast<volatile unsigned char*> (object);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0xff;
}
} // namespace

// Threads take and release the message manager lock in a tight loop while the message thread works
// through messages of its own. A thread that gained the lock must be alone with the message thread's
// work (a plain counter both sides increment), and the lock object must be its own by then: the message
// thread has finished with it. While it holds the lock, the thread reads the whole lock object, so
// ThreadSanitizer reports any write the message thread made to it that is not ordered before the lock
// was gained, whether or not the two met in time; and each lock's memory is overwritten the moment the
// lock is destroyed, as a program reuses its memory, so a message thread still writing it meets garbage
// in any build.
TEST (MessageManagerLock, ThreadsTakeItInATightLoopWhileTheMessageThreadPostsWork)
{
    constexpr int numThreads = 3;
    // Between two locks a thread does up to this much other work, so that lock requests seldom queue
    // behind one another and the message thread often takes one up while its thread is still posting it.
    constexpr int maxPauseNs = 20000;
    // Everyone stops by the clock: while locks are asked for, the message queue never runs dry, so the
    // dispatch loop does not return to look at anything else.
    const auto deadline = Clock::now() + std::chrono::seconds (3);

    int counter = 0; // guarded by the message manager lock, or written on the message thread
    SelfPostingWork work (counter, deadline);

    std::atomic<int> threadsDone { 0 };
    std::atomic<int> gained { 0 };
    std::atomic<int> notLockedInside { 0 };
    std::vector<int> gainedPerThread (numThreads, 0);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                juce::Random random (t + 1);
                alignas (juce::MessageManagerLock) unsigned char storage[sizeof (juce::MessageManagerLock)];

                while (Clock::now() < deadline)
                {
                    auto* lock = new (storage) juce::MessageManagerLock();

                    if (lock->lockWasGained())
                    {
                        readAllBytes (storage, sizeof (storage));

                        if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
                            ++notLockedInside;

                        ++counter;
                        ++gainedPerThread[(size_t)t];
                        ++gained;
                    }

                    lock->~MessageManagerLock();
                    overwrite (storage, sizeof (storage));

                    const auto pauseEnd = Clock::now() + std::chrono::nanoseconds (random.nextInt (maxPauseNs));

                    while (Clock::now() < pauseEnd)
                    {
                    }
                }

                ++threadsDone;
            });

    while (! (threadsDone == numThreads && work.hasEnded()))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (notLockedInside.load(), 0);
    EXPECT_EQ (counter, gained.load() + work.messages());
    EXPECT_GT (work.messages(), 0);

    for (int t = 0; t < numThreads; ++t)
        EXPECT_GT (gainedPerThread[(size_t)t], 0) << "thread " << t;
}
