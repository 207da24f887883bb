// The scanner program's output as the plug-in reads it back, on any text: no crash, no leak, and
// every description it keeps writes and reads back as itself.
#include "FuzzCheck.h"
#include "Rack/OutOfProcessScanner.h"

#include <cstdint>

using namespace vellicor;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::OwnedArray<juce::PluginDescription> found;
    // As the scanner hook reads the file: File::loadFileAsString makes its text this way.
    OutOfProcessScanner::readScanOutput (juce::String::createStringFromData (data, (int)size), found);

    for (auto* description : found)
    {
        juce::PluginDescription reread;
        VH_FUZZ_CHECK (reread.loadFromXml (*description->createXml()), "a kept description does not read back");
        VH_FUZZ_CHECK (reread.isDuplicateOf (*description) && reread.name == description->name,
                       "a kept description reads back as another one");
    }

    return 0;
}
