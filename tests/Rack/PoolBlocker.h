#pragma once

#include <atomic>
#include <thread>

/** A render-pool item that holds its job record until released, so a test can take every record. */
struct PoolBlocker
{
    std::atomic<int> entered { 0 };
    std::atomic<bool> release { false };

    /** The pool's item function; the context is the PoolBlocker. */
    static void blockUntilReleased (void* context, int, int, void*)
    {
        auto& b = *static_cast<PoolBlocker*> (context);
        b.entered.fetch_add (1);

        while (! b.release.load())
            std::this_thread::yield();
    }
};
