#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellicor
{
/** The scanner program: "VellicorHostScanner" in the folder of the module this code was loaded from, which
    for the plug-in is its own library inside the bundle, not the host's program. */
juce::File getScannerExecutable();

/** The known-plug-in list's scanner: each file is scanned by the scanner program in a process of its own,
    so a plug-in that crashes or hangs while it is examined takes only that process down.

    The child writes what it found into a temporary ".vhscan" file, which is read back only when the child
    ended by itself with exit code 0 and the file parses: a child killed by a signal, even after it wrote
    the file, yields nothing. A child that runs longer than scanTimeoutMs, or whose scan is being
    abandoned, is killed and reaped.
    Every call returns true, so no file is ever blacklisted through this scanner. Files whose path names
    the plug-in itself are skipped; without the scanner program, files are scanned in this process.
*/
class OutOfProcessScanner : public juce::KnownPluginList::CustomScanner
{
public:
    static constexpr int scanTimeoutMs = 60000;

    /** The program is looked for where the plug-in installs it; tests may point elsewhere. */
    explicit OutOfProcessScanner (juce::File scannerProgram = getScannerExecutable());

    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** Adds a description for every child of the scanner program's output that is one; text that does
        not parse adds nothing. */
    static void readScanOutput (const juce::String& text, juce::OwnedArray<juce::PluginDescription>& result);

private:
    const juce::File scannerProgram;

    JUCE_DECLARE_NON_COPYABLE (OutOfProcessScanner)
};
} // namespace vellicor
