#include "ExpectedJuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <iostream>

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
} // namespace

// JUCE's message manager must exist for parameter trees, timers and plug-in hosting; the main thread
// is the message thread of every test.
int main (int argc, char** argv)
{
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
