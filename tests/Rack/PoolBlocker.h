#pragma once

#include "Rack/RenderPool.h"

#include <atomic>
#include <thread>

/** A render-pool task whose items hold their job record until released, so a test can take every record. */
struct PoolBlocker : public vellicor::RenderPool::Task
{
    std::atomic<int> entered { 0 };
    std::atomic<bool> release { false };

    void perform (int, vellicor::RenderPool::Piece) override
    {
        entered.fetch_add (1);

        while (! release.load())
            std::this_thread::yield();
    }
};
