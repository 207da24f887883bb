#pragma once

#include "Rack/MessageThreadLock.h"

namespace vellicor
{
/** Runs work that calls into hosted plug-ins (preparing them, reading their state) on the message thread,
    where VST3 wants those calls and JUCE's hosting checks for them, and returns when it is done. The host
    calls us on a thread of its own (on Linux never JUCE's message thread): from there the work is handed
    over and, like a MessageThreadLock, waits behind the messages already posted. It runs right here,
    holding the message thread still, on the message thread itself, where this thread holds it still
    already (handing over would wait for ever), without a message manager, or when the hand-over fails. */
template <typename Work>
void runOnMessageThread (Work work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread() &&
        ! messageManager->currentThreadHasLockedMessageManager())
    {
        const auto ran = messageManager->callFunctionOnMessageThread (
            [] (void* w) -> void*
            {
                (*static_cast<Work*> (w))();
                return w;
            },
            &work);

        if (ran != nullptr)
            return;
    }

    const MessageThreadLock messageThreadLock;
    work();
}
} // namespace vellicor
