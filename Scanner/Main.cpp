// VellicorHostScanner: scans one plug-in file with the VST3 format and writes the types it found as XML.
//
//   VellicorHostScanner <plug-in file> <output file> [ignored...]
//
// The plug-in starts this program once per file, so a plug-in that crashes or hangs while it is being
// examined takes down only this process. The exit code and the output file are the whole answer:
//   0  the output file was written (also when no type was found)
//   2  fewer than two arguments; nothing was done
//   3  the output file could not be written

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr int exitWritten = 0;
constexpr int exitTooFewArguments = 2;
constexpr int exitNotWritten = 3;
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return exitTooFewArguments;

    // The main thread becomes the message thread that plug-ins expect to be created on; no loop runs.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Linux hands the arguments over as UTF-8 bytes; they are used exactly as given.
    const auto pluginPath = juce::String::fromUTF8 (argv[1]);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginPath);

    juce::XmlElement plugins ("PLUGINS");

    for (auto* description : found)
        plugins.addChildElement (description->createXml().release());

    const auto written = output.replaceWithText (plugins.toString(), false, false, "\r\n");
    return written ? exitWritten : exitNotWritten;
}
