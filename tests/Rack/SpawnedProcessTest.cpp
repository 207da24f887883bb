/*
 * Runs shell scripts through SpawnedProcess and checks what start and waitForExit report. start
 * takes the program path followed by its arguments and fails for anything that cannot run.
 * waitForExit takes a limit in milliseconds and an optional callback that can end the wait early;
 * it returns an exit code only when the child ended by itself. When time runs out or the callback
 * gives up, the child must already be killed and reaped by the time the call returns. The
 * fixture's TearDown checks after every case that this process has no children left, zombies
 * included.
 */
#include "Rack/SpawnedProcess.h"
#include "ScanFixtures.h"

#include <gtest/gtest.h>

using namespace scanfixtures;
using namespace vellicor;

namespace
{
/** Every case must leave no process behind, zombies included. */
class SpawnedProcessTest : public ::testing::Test
{
protected:
    // The joined "pid state" texts are empty only when no child is left, and they name any
    // leftover child in the failure message.
    void TearDown() override { EXPECT_EQ (childrenOfThisProcess().joinIntoString (", "), ""); }

    juce::File script (const juce::String& body)
    {
        // freshFolder empties the "spawned" folder on each call, so a script from an earlier call
        // is gone; each script must be started before the next call.
        return writeScript (freshFolder ("spawned").getChildFile ("child.sh"), body);
    }
};
} // namespace

// How the child ended, as the system reports it: an exit code only when it ended by itself.
TEST_F (SpawnedProcessTest, ExitCodeOnlyWhenTheChildEndedByItself)
{
    struct Case
    {
        const char* body;
        std::optional<int> expected;
    };

    // A script that signals its own shell ($$) dies by that signal, so no exit code is expected.
    const Case cases[] = {
        { "exit 0", 0 },
        { "exit 3", 3 },
        { "exit 255", 255 },
        { "kill -KILL $$", std::nullopt },
        { "kill -SEGV $$", std::nullopt },
        { "kill -TERM $$", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        SpawnedProcess child;
        // ASSERT stops the case here, so waitForExit is never checked on a child that failed to
        // start.
        ASSERT_TRUE (child.start ({ script (c.body).getFullPathName() }));
        // nullptr passes no callback, so only the 20 s limit can end the wait early.
        EXPECT_EQ (child.waitForExit (20000, nullptr), c.expected);
    }
}

TEST_F (SpawnedProcessTest, ArgumentsArriveAsGivenAndOutputGoesNowhere)
{
    const auto seen = tempFolder().getChildFile ("seen.txt");
    // The script writes "$#|" and then each argument with a '|' after it, then 1 MiB to standard
    // output and 1 MiB to standard error, then reads a line. Exit code 7 within 20 s shows that
    // none of these steps blocked the child.
    const auto program = script ("printf '%s|' \"$#\" \"$@\" > '" + seen.getFullPathName() +
                                 "'\nhead -c 1048576 /dev/zero\nhead -c 1048576 /dev/zero >&2\nread line\nexit 7");
    SpawnedProcess child;
    ASSERT_TRUE (child.start (
        { program.getFullPathName(), "", "two words", "\"quoted\" 'x'", juce::CharPointer_UTF8 ("\xc3\xa9") }));
    EXPECT_EQ (child.waitForExit (20000, nullptr), 7);
    // Four arguments, so "4|" comes first; the empty argument shows up as "||".
    EXPECT_EQ (seen.loadFileAsString(),
               juce::String (juce::CharPointer_UTF8 ("4||two words|\"quoted\" 'x'|\xc3\xa9|")));
}

TEST_F (SpawnedProcessTest, WhatCannotRunIsNotStarted)
{
    const auto notExecutable = tempFolder().getChildFile ("plain.txt");
    ASSERT_TRUE (notExecutable.replaceWithText ("exit 0"));

    // An empty path, a missing file, a file without execute permission and a folder.
    for (const auto& program : { juce::String(), tempFolder().getChildFile ("missing").getFullPathName(),
                                 notExecutable.getFullPathName(), tempFolder().getFullPathName() })
    {
        SCOPED_TRACE (program);
        SpawnedProcess child;
        EXPECT_FALSE (child.start ({ program }));
        // A child whose start failed reports no exit code.
        EXPECT_EQ (child.waitForExit (1000, nullptr), std::nullopt);
    }

    SpawnedProcess none;
    // An empty argument list has no program to run.
    EXPECT_FALSE (none.start ({}));
}

// Out of time, abandoned or given up: the child is killed at once and reaped.
TEST_F (SpawnedProcessTest, RunningChildIsKilledAndReaped)
{
    const auto sleeper = script ("sleep 30");

    {
        SpawnedProcess child;
        ASSERT_TRUE (child.start ({ sleeper.getFullPathName() }));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (child.waitForExit (300, nullptr), std::nullopt);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        // The wait lasted its full 300 ms, and the bound below shows it did not wait out the 30 s
        // sleep.
        EXPECT_GE (elapsed, 300.0);
        EXPECT_LT (elapsed, 5000.0);
        // Checked before the destructor runs, so waitForExit itself must have reaped the child.
        EXPECT_TRUE (childrenOfThisProcess().isEmpty());
    }

    {
        SpawnedProcess child;
        ASSERT_TRUE (child.start ({ sleeper.getFullPathName() }));
        int asked = 0;
        // The callback is asked repeatedly during the wait; it returns true on its third call,
        // which ends the wait. asked staying at 3 shows it is not asked again after that.
        EXPECT_EQ (child.waitForExit (60000, [&] { return ++asked == 3; }), std::nullopt);
        EXPECT_EQ (asked, 3);
        EXPECT_TRUE (childrenOfThisProcess().isEmpty());
    }

    {
        SpawnedProcess child;
        ASSERT_TRUE (child.start ({ sleeper.getFullPathName() }));
        // The child is still running at the end of this scope, so the destructor must kill and
        // reap it before TearDown looks.
        ASSERT_EQ (childrenOfThisProcess().size(), 1);
    }
}
