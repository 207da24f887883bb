#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace vellicor
{
/** A program run as a child process, started and waited for with the POSIX calls themselves, so the caller
    learns how it really ended: JUCE 7's ChildProcess on Linux reports a child killed by a signal as exit
    code 0.

    The child's standard input, output and error are /dev/null: nobody reads them, so it can never block
    on a full pipe. A child that is still running when the object goes is killed and reaped, so none is
    left behind, not even as a zombie.
*/
class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    ~SpawnedProcess();

    /** Starts arguments[0] (a path, not looked up in PATH) with every argument as given, empty ones
        included. Returns false when there is nothing to start or the program could not be run. */
    bool start (const juce::StringArray& arguments);

    /** Waits up to timeoutMs for the child to end, asking shouldAbandon every few milliseconds.

        Returns its exit code when it ended by itself; nothing when it was killed by a signal, ran out of
        time or was abandoned (both of which kill and reap it here), or when how it ended is unknown. */
    std::optional<int> waitForExit (int timeoutMs, const std::function<bool()>& shouldAbandon);

private:
    class SpawnSettings;

    static constexpr int pollIntervalMs = 10;
    // SIGKILL ends a process at once unless it is stuck in the kernel; this only bounds collecting its status.
    static constexpr int reapTimeoutMs = 10000;

    /** True once the child has ended and been reaped (or was never started). */
    bool reapIfEnded();
    void killAndReap();

    pid_t pid = 0;
    std::optional<int> exitCode;

    JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
};
} // namespace vellicor
