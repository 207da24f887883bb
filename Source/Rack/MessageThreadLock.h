#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace vellicor
{
/** Holds the message thread between two of its messages, so that work the host runs on its own thread
    never overlaps installation or the message thread's callbacks. Free on the message thread itself;
    without a message manager there is no message thread to keep out. Always taken before the rack's
    lock, never while holding it. */
class MessageThreadLock
{
public:
    MessageThreadLock()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadLock)
};
} // namespace vellicor
