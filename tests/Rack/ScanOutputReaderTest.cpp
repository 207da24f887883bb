#include "Rack/OutOfProcessScanner.h"

#include <gtest/gtest.h>

using namespace vellicor;

namespace
{
int typesIn (const juce::String& text)
{
    juce::OwnedArray<juce::PluginDescription> found;
    OutOfProcessScanner::readScanOutput (text, found);
    return found.size();
}
} // namespace

// Every "PLUGIN" child of whatever root counts; anything else and text that cannot be read adds nothing,
// and nothing a scanned plug-in puts into the file can stall the scanning thread.
TEST (ScanOutputReader, ReadsDescriptionsAndRefusesTheRest)
{
    EXPECT_EQ (typesIn ("<PLUGINS><PLUGIN name=\"A\" format=\"VST3\" file=\"/a.vst3\" uniqueId=\"1\"/><OTHER/>"
                        "<PLUGIN name=\"B\" format=\"VST3\" file=\"/b.vst3\" uniqueId=\"2\"/></PLUGINS>"),
               2);
    EXPECT_EQ (typesIn ("<KNOWN><PLUGIN name=\"A\" format=\"VST3\" file=\"/a.vst3\" uniqueId=\"1\"/></KNOWN>"), 1);
    EXPECT_EQ (typesIn ("<PLUGINS/>"), 0);
    EXPECT_EQ (typesIn (""), 0);
    EXPECT_EQ (typesIn ("<PLUGINS><PLUGIN name=\"A\" format=\"VST3\" file=\"/a.vst3\"/><?\?>x</PLUGINS>"), 0);
}
