/*
 * Runs one child program and reports how it really ended. start turns the argument strings into a
 * null-ended argv and calls posix_spawn with the settings built by SpawnSettings. waitForExit then
 * polls reapIfEnded until the child ends, and kills and reaps it when time runs out or the caller
 * abandons it. pid is 0 when no child is outstanding, and exitCode holds a value only after a
 * normal exit.
 */
#include "SpawnedProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace vellicor
{
/** The spawn settings: standard streams on /dev/null, and the signal mask and dispositions of a fresh
    process rather than whatever the host set up for its own threads. */
class SpawnedProcess::SpawnSettings
{
public:
    SpawnSettings()
    {
        // Each addopen opens /dev/null onto that descriptor number in the child before the program
        // runs.
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        // The mask and default dispositions set above take effect only with these flags set.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~SpawnSettings()
    {
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    JUCE_DECLARE_NON_COPYABLE (SpawnSettings)
};

SpawnedProcess::~SpawnedProcess()
{
    // reapIfEnded is true when no child is outstanding, so only a still-running child is killed.
    if (! reapIfEnded())
        killAndReap();
}

bool SpawnedProcess::start (const juce::StringArray& arguments)
{
    jassert (pid == 0);

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // argv points into these strings, so texts must stay alive and unresized until posix_spawn
    // returns.
    std::vector<std::string> texts;

    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& text : texts)
        argv.push_back (text.data());

    argv.push_back (nullptr);

    const SpawnSettings settings;
    pid_t child = 0;

    // glibc's posix_spawn reports a program that could not be run as an error of its own.
    if (posix_spawn (&child, argv[0], &settings.actions, &settings.attributes, argv.data(), environ) != 0)
        return false;

    pid = child;
    // Clears the code of any earlier run, so a stale value is never returned.
    exitCode.reset();
    return true;
}

std::optional<int> SpawnedProcess::waitForExit (int timeoutMs, const std::function<bool()>& shouldAbandon)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! reapIfEnded())
    {
        // Unsigned subtraction stays right across a counter wrap: start 4294967290 and now 5 give
        // 11 ms.
        if ((shouldAbandon != nullptr && shouldAbandon()) ||
            juce::Time::getMillisecondCounter() - start >= (juce::uint32)timeoutMs)
        {
            killAndReap();
            return std::nullopt;
        }

        juce::Thread::sleep (pollIntervalMs);
    }

    return exitCode;
}

bool SpawnedProcess::reapIfEnded()
{
    if (pid == 0)
        return true;

    int status = 0;
    pid_t result = 0;

    do
        result = waitpid (pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);

    // WNOHANG returns 0 while the child is still running.
    if (result == 0)
        return false;

    // Any other result (ECHILD: the host reaps its children itself, for example) leaves the end unknown.
    if (result == pid && WIFEXITED (status))
        exitCode = WEXITSTATUS (status);

    pid = 0;
    return true;
}

void SpawnedProcess::killAndReap()
{
    if (pid == 0)
        return;

    kill (pid, SIGKILL);
    const auto start = juce::Time::getMillisecondCounter();

    while (! reapIfEnded() && juce::Time::getMillisecondCounter() - start < (juce::uint32)reapTimeoutMs)
        juce::Thread::sleep (pollIntervalMs);

    // After a kill, waitForExit reports no exit code.
    exitCode.reset();
}
} // namespace vellicor
