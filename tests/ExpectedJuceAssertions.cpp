/*
 * Keeps one process-wide, mutex-guarded list of expected assertion places: each scope adds its
 * names when built and removes one matching entry per name when destroyed, so nested scopes naming
 * the same file keep it listed until the last one ends.
 */
#include "ExpectedJuceAssertions.h"

#include <mutex>

namespace
{
std::mutex expectedLock;
juce::StringArray expectedFiles; // one entry per file per live scope

juce::String placeOf (const juce::String& message)
{
    return message.fromFirstOccurrenceOf ("JUCE Assertion failure in ", false, false).trim();
}
} // namespace

ExpectedJuceAssertions::ExpectedJuceAssertions (std::initializer_list<const char*> fileNames)
{
    for (const auto* name : fileNames)
        files.add (name);

    const std::lock_guard<std::mutex> sl (expectedLock);
    expectedFiles.addArray (files);
}

ExpectedJuceAssertions::~ExpectedJuceAssertions()
{
    const std::lock_guard<std::mutex> sl (expectedLock);

    for (const auto& name : files)
        expectedFiles.remove (expectedFiles.indexOf (name));
}

bool ExpectedJuceAssertions::isExpected (const juce::String& message)
{
    const std::lock_guard<std::mutex> sl (expectedLock);
    const auto place = placeOf (message);
    // A message placed at "juce_X.cpp:998" matches that exact line, or its file part "juce_X.cpp"
    // when a whole file is expected.
    return expectedFiles.contains (place) || expectedFiles.contains (place.upToLastOccurrenceOf (":", false, false));
}
