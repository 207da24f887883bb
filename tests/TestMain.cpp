#include "ExpectedJuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
/** Where a build with assertions (a Debug build, see cmake/VellicorJuce.cmake) logs a failed jassert: the
    running test fails, with where the assertion was made from, unless the test expects it. JUCE 7 itself
    only logs it. Hosted plug-in modules and child processes have loggers of their own; the test runner
    fails a test whose output holds JUCE's message (tests/CMakeLists.txt), which is why an expected one
    is written in other words. */
class AssertionsFailTests : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
        {
            std::cerr << message << std::endl;
            return;
        }

        if (ExpectedJuceAssertions::isExpected (message))
        {
            std::cerr << "(expected) " << message.replace ("Assertion failure", "assertion") << std::endl;
            return;
        }

        std::cerr << message << std::endl;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        __sanitizer_print_stack_trace();
        ADD_FAILURE() << message;
#else
        ADD_FAILURE() << message << "\n" << juce::SystemStats::getStackBacktrace();
#endif
    }
};
/** Suites read, write and delete the settings file under HOME. Run through tests/isolated.sh (as CTest
    runs them), a test program has a home of its own already; started by hand it would work on the
    settings of whoever runs it, so it makes one for itself, shared with the processes it starts and
    removed when it ends. */
class PrivateHome
{
public:
    PrivateHome()
    {
        if (std::getenv ("VH_TEST_ISOLATED") != nullptr)
            return;

        const auto* tmp = std::getenv ("TMPDIR");
        auto pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vh-test.XXXXXX";

        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("cannot make a home for the tests");
            std::exit (1);
        }

        folder = pattern;
        const auto home = folder / "home";
        std::filesystem::create_directories (home / ".config");
        std::filesystem::create_directories (folder / "tmp");
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv ("TMPDIR", (folder / "tmp").c_str(), 1);
        setenv ("VH_TEST_ISOLATED", "1", 1);
    }

    ~PrivateHome()
    {
        std::error_code ignored;

        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

private:
    std::filesystem::path folder;
};
} // namespace

// JUCE's message manager must exist for parameter trees, timers and plug-in hosting; the main thread
// is the message thread of every test.
int main (int argc, char** argv)
{
    const PrivateHome home; // before anything reads HOME
    ::testing::InitGoogleTest (&argc, argv);
    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger (&logger);
    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
