#include "MessagePump.h"
#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace vellicor;

namespace
{
/** Runs work on a thread of its own, as a host does, while the message thread keeps dispatching;
    returns once the work is done. */
void onAHostThread (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread host (
        [&]
        {
            work();
            done = true;
        });

    messagepump::runUntil ([&] { return done.load(); });
    host.join();
}

/** Whether work run on a host thread finished while the message thread was inside one callback of its
    own: the callback starts before the work and waits for it to finish, for up to waitMs. */
bool finishedDuringACallback (const std::function<void()>& work, int waitMs)
{
    juce::WaitableEvent callbackStarted, workDone;
    std::atomic<bool> finishedInside { false };
    std::atomic<bool> callbackEnded { false };

    juce::MessageManager::callAsync (
        [&]
        {
            callbackStarted.signal();
            finishedInside = workDone.wait (waitMs);
            callbackEnded = true;
        });

    onAHostThread (
        [&]
        {
            callbackStarted.wait();
            work();
            workDone.signal();
        });

    messagepump::runUntil ([&] { return callbackEnded.load(); });
    return finishedInside;
}
} // namespace

// Hosts build and destroy the plug-in on a thread of their own while the message thread runs the
// framework's timers and callbacks, the parameter tree's timer among them: it starts before the tree
// has its parameters, fires 100 ms later and keeps firing until the tree is destroyed. Building and
// destroying hold the message thread still, so nothing it runs meets a processor half built or half
// gone: neither finishes while the message thread is inside a callback, however long it takes.
TEST (ProcessorLifecycle, NeitherBuildingNorDestroyingFinishesWhileTheMessageThreadIsInACallback)
{
    constexpr int waitMs = 3000;
    std::unique_ptr<VellicorHostProcessor> processor;

    EXPECT_FALSE (finishedDuringACallback ([&] { processor = std::make_unique<VellicorHostProcessor>(); }, waitMs));
    ASSERT_NE (processor, nullptr);
    EXPECT_FALSE (finishedDuringACallback ([&] { processor.reset(); }, waitMs));
}
