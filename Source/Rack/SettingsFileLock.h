#pragma once

#include <juce_core/juce_core.h>

namespace vellicor
{
/** Holds the process-wide lock of one settings file for a read-modify-write of it, waiting at most a given
    time for it.

    Other processes are kept out by JUCE's InterProcessLock named after the file. A POSIX record lock,
    which is what that is, cannot tell the threads of one process apart (and closing any handle to the
    lock file would drop it), so the threads of this process are kept out by a mutex around it, and each
    lock file has one InterProcessLock object per process. A thread that holds the lock may take it again.
*/
class SettingsFileLock
{
public:
    SettingsFileLock (const juce::File& settingsFile, int timeoutMs);
    ~SettingsFileLock();

    /** False when the lock was not got within the time. */
    bool isLocked() const noexcept { return processLock != nullptr; }

    /** The InterProcessLock's name: the settings file's name and a hash of its full path. */
    static juce::String lockNameFor (const juce::File& settingsFile);

private:
    juce::InterProcessLock* processLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace vellicor
