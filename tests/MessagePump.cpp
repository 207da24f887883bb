/*
 * Keeps the message loop dispatching in 2 ms slices until a predicate holds or a deadline passes.
 * drain posts a chain of messages in which each link is queued only when the one before it runs,
 * so messages queued earlier dispatch first.
 */
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace messagepump
{
namespace
{
/** A message that posts the next one until none are left, then sets done. */
void postChain (std::shared_ptr<bool> done, int left)
{
    juce::MessageManager::callAsync (
        [done, left]
        {
            if (left == 0)
                *done = true;
            else
                postChain (done, left - 1);
        });
}
} // namespace

bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void runFor (int ms)
{
    runUntil ([] { return false; }, ms);
}

bool drain()
{
    // Five links run, for left 4 down to 0. done is shared, so a link that runs after runUntil has
    // timed out still writes to a live flag.
    constexpr int generations = 4;
    auto done = std::make_shared<bool> (false);
    postChain (done, generations);
    return runUntil ([done] { return *done; });
}
} // namespace messagepump
