#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

/** A test that hands the code hostile input on purpose (a value that is not finite, a file that is no
    plug-in, a call from a thread JUCE does not expect) declares the JUCE assertions that input provokes:
    while it lives, a failed assertion at one of the named places is logged as expected instead of
    failing the test (TestMain.cpp). Scopes nest; any thread may log. */
class ExpectedJuceAssertions
{
public:
    /** Places as JUCE logs them: a file ("juce_NormalisableRange.h") or one line of it
        ("juce_VST3PluginFormat.cpp:998"). */
    explicit ExpectedJuceAssertions (std::initializer_list<const char*> fileNames);
    ~ExpectedJuceAssertions();

    /** True for a "JUCE Assertion failure in <file>:<line>" message whose file is expected now. */
    static bool isExpected (const juce::String& message);

private:
    juce::StringArray files;

    JUCE_DECLARE_NON_COPYABLE (ExpectedJuceAssertions)
};
