#include "SettingsFileLock.h"

#include <cmath>
#include <map>
#include <memory>

namespace vellicor
{
namespace
{
struct ProcessWideLocks
{
    // Recursive. Waited for by trying again every millisecond: std::timed_mutex waits with a call that
    // ThreadSanitizer does not follow.
    juce::CriticalSection mutex;

    // Used only by the thread that holds the mutex: one object per lock name, how deeply that thread holds
    // the lock, and when this process last let go of it.
    std::map<juce::String, std::unique_ptr<juce::InterProcessLock>> byName;
    int depth = 0;
    double lastReleaseMs = -1.0e9;
};

ProcessWideLocks& processWideLocks()
{
    static ProcessWideLocks locks;
    return locks;
}

// InterProcessLock::enter with a time-out looks again only every 10 ms, and a process that takes the
// lock again right after letting it go would keep it from the others for as long as it has changes to
// write. So waiters look every millisecond, and a process leaves the lock free for a little longer than
// that before it takes it again.
constexpr int retryIntervalMs = 1;
constexpr double handOverGapMs = 2.0;
} // namespace

juce::String SettingsFileLock::lockNameFor (const juce::File& settingsFile)
{
    return settingsFile.getFileName() + ".lock-" +
           juce::String::toHexString (settingsFile.getFullPathName().hashCode64());
}

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile, int timeoutMs)
{
    auto& locks = processWideLocks();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! locks.mutex.tryEnter())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return;

        juce::Thread::sleep (retryIntervalMs);
    }

    if (locks.depth == 0)
    {
        const auto sinceRelease = juce::Time::getMillisecondCounterHiRes() - locks.lastReleaseMs;

        if (sinceRelease < handOverGapMs)
            juce::Thread::sleep ((int)std::ceil (handOverGapMs - sinceRelease));
    }

    auto& lock = locks.byName[lockNameFor (settingsFile)];

    if (lock == nullptr)
        lock = std::make_unique<juce::InterProcessLock> (lockNameFor (settingsFile));

    for (;;)
    {
        if (lock->enter (0))
        {
            processLock = lock.get();
            ++locks.depth;
            return;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        juce::Thread::sleep (retryIntervalMs);
    }

    locks.mutex.exit();
}

SettingsFileLock::~SettingsFileLock()
{
    if (processLock == nullptr)
        return;

    auto& locks = processWideLocks();
    processLock->exit();

    if (--locks.depth == 0)
        locks.lastReleaseMs = juce::Time::getMillisecondCounterHiRes();

    locks.mutex.exit();
}
} // namespace vellicor
