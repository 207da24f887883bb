#include "OutOfProcessScanner.h"

#include "Common/Constants.h"
#include "Common/UntrustedXml.h"
#include "Rack/SpawnedProcess.h"

#include <dlfcn.h>

namespace vellicor
{
namespace
{
constexpr auto scannerFileName = "VellicorHostScanner";
constexpr auto outputExtension = "vhscan";
} // namespace

void OutOfProcessScanner::readScanOutput (const juce::String& text, juce::OwnedArray<juce::PluginDescription>& result)
{
    const auto xml = parseUntrustedXml (text);

    if (xml == nullptr)
        return;

    for (auto* child : xml->getChildIterator())
    {
        auto description = std::make_unique<juce::PluginDescription>();

        if (description->loadFromXml (*child))
            result.add (description.release());
    }
}

juce::File getScannerExecutable()
{
    // The module that holds this function: the plug-in's library, or the program it is linked into.
    Dl_info info {};

    if (dladdr (reinterpret_cast<const void*> (&getScannerExecutable), &info) == 0 || info.dli_fname == nullptr)
        return {};

    return juce::File::getCurrentWorkingDirectory()
        .getChildFile (juce::String::fromUTF8 (info.dli_fname))
        .getSiblingFile (scannerFileName);
}

OutOfProcessScanner::OutOfProcessScanner (juce::File program)
    : scannerProgram (std::move (program))
{
}

bool OutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                              juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    // Neither the plug-in nor its scanner program ever examines itself.
    if (fileOrIdentifier.containsIgnoreCase (productName))
        return true;

    if (scannerProgram.getFullPathName().isEmpty() || ! scannerProgram.existsAsFile())
    {
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    const auto output = juce::File::createTempFile (outputExtension);
    const juce::StringArray arguments { scannerProgram.getFullPathName(), fileOrIdentifier, output.getFullPathName() };
    SpawnedProcess child;

    if (child.start (arguments))
    {
        // Abandoning the scan (the list window closing, say) must not wait out a hanging plug-in. A child
        // that wrote its output and then crashed (in its plug-in's unload, say) did not end well either.
        const auto exitCode = child.waitForExit (scanTimeoutMs, [this] { return shouldExit(); });

        if (exitCode.has_value() && *exitCode == 0)
            readScanOutput (output.loadFileAsString(), result);
    }

    output.deleteFile();
    return true;
}
} // namespace vellicor
