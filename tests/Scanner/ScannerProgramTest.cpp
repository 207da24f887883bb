/*
 * Runs the built scanner program as a child process with a plug-in path and an output path, and
 * checks its exit code, what it prints and the file it writes. runScanner collects the combined
 * output and the exit code. readOutput checks the file's text form (UTF-8 without a byte-order
 * mark, CR LF line ends, a PLUGINS root without attributes) before parsing it. withoutScanTime
 * removes the per-plugin scan time so that two runs can be compared. The cases expect exit code 2
 * and no files for fewer than two arguments, 3 for an output folder that does not exist, and 0 for
 * everything else, including inputs that hold no plug-in.
 */
#include "ScanFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace scanfixtures;

namespace
{
struct ScannerRun
{
    // -1 stays when the program could not be started or did not finish within 30 s, so neither
    // case can pass for any exit code these tests expect.
    int exitCode = -1;
    juce::String printed; // standard output and standard error together
};

ScannerRun runScanner (const juce::StringArray& arguments)
{
    juce::StringArray command { scannerProgram().getFullPathName() };
    command.addArray (arguments);

    ScannerRun run;
    juce::ChildProcess child;

    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // The output is read to its end before the wait.
    run.printed = child.readAllProcessOutput();

    if (child.waitForProcessToFinish (30000))
        run.exitCode = (int)child.getExitCode();

    return run;
}

/** Checks the output file's text form and returns its root element. */
std::unique_ptr<juce::XmlElement> readOutput (const juce::File& output)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (output.loadFileAsData (bytes)) << output.getFullPathName();
    const auto text = bytes.toString();

    // A byte-order mark would come before the declaration that the next check requires at the very
    // start.
    EXPECT_FALSE (text.startsWith (juce::CharPointer_UTF8 ("\xef\xbb\xbf"))) << "byte-order mark";
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Once every CR LF pair is removed, no lone CR or LF may remain. For example, "a\r\nb\n"
    // becomes "ab\n", whose LF is found at index 2.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "a line end other than CR LF";

    auto root = juce::parseXML (text);
    EXPECT_NE (root, nullptr);

    if (root != nullptr)
    {
        EXPECT_TRUE (root->hasTagName ("PLUGINS"));
        EXPECT_EQ (root->getNumAttributes(), 0);
    }

    return root;
}

/** The output without the time of the scan, which differs from one run to the next. */
juce::String withoutScanTime (const juce::File& output)
{
    auto root = juce::parseXML (output);

    if (root == nullptr)
        return {};

    // infoUpdateTime is set on each plug-in element and differs between runs.
    for (auto* plugin : root->getChildIterator())
        plugin->removeAttribute ("infoUpdateTime");

    // An unreadable or missing file gives "", so two failed runs compare equal; the caller also
    // checks that the text is not empty.
    return root->toString();
}
} // namespace

TEST (ScannerProgram, IsBuiltIntoThePluginBundleBesideTheLibrary)
{
    const auto besideLibrary =
        pluginBundle().getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile ("VellicorHostScanner");
    EXPECT_EQ (scannerProgram(), besideLibrary);
    EXPECT_TRUE (besideLibrary.existsAsFile());
    // access returns 0 only when this process may execute the file.
    EXPECT_EQ (access (besideLibrary.getFullPathName().toRawUTF8(), X_OK), 0);
}

TEST (ScannerProgram, FewerThanTwoArgumentsExitWithTwoAndWriteNothing)
{
    const auto folder = freshFolder ("too-few");
    const auto output = folder.getChildFile ("out.xml");

    // No arguments at all, only the output path, and only the plug-in path.
    for (const auto& arguments : { juce::StringArray(), juce::StringArray { output.getFullPathName() },
                                   juce::StringArray { recorderBundle().getFullPathName() } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        EXPECT_EQ (runScanner (arguments).exitCode, 2);
        // Nothing is written, not even when the one argument given is the output path.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (ScannerProgram, FileWithoutPluginGivesAnEmptyList)
{
    const auto folder = freshFolder ("no-plugin");
    const auto textFile = folder.getChildFile ("notes.txt");
    textFile.replaceWithText ("not a plug-in");
    // The bundle has the right layout, but its library is plain text.
    const auto fakeBundle = folder.getChildFile ("Fake.vst3");
    const auto fakeLibrary =
        fakeBundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile ("Fake.so");
    fakeLibrary.getParentDirectory().createDirectory();
    fakeLibrary.replaceWithText ("not a library either");

    // A text file, a bundle whose library cannot load, and a bundle that does not exist each still
    // give exit code 0 and an empty list.
    for (const auto& file : { textFile, fakeBundle, folder.getChildFile ("Missing.vst3") })
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto output = folder.getChildFile ("out.xml");
        // Deleting the file first makes readOutput see this run's file rather than the previous
        // run's.
        output.deleteFile();

        EXPECT_EQ (runScanner ({ file.getFullPathName(), output.getFullPathName() }).exitCode, 0);

        const auto root = readOutput (output);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getNumChildElements(), 0);
    }
}

// Both paths hold characters outside ASCII; the plug-in exists only under its exact name.
TEST (ScannerProgram, PluginGivesOneDescriptionThatRoundTrips)
{
    // copyBundle also renames the library inside to VhRecorder.so, so the plug-in can only be
    // found through the copied path.
    const auto bundle = copyBundle (recorderBundle(),
                                    freshFolder (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge \xe9\x9f\xb3")), "VhRecorder");
    const auto output = freshFolder (juce::CharPointer_UTF8 ("Ausgabe \xc3\xbc"))
                            .getChildFile (juce::CharPointer_UTF8 ("Ergebnis-\xc3\xb6.xml"));

    const auto run = runScanner ({ bundle.getFullPathName(), output.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0);
    // A build with assertions has each copy of JUCE (the scanner's, the plug-in's) print its version
    // when it starts; nothing else may be printed.
    auto printed = juce::StringArray::fromLines (run.printed);
    // removeString removes every line equal to the version, one per copy of JUCE that printed it.
    printed.removeString (juce::SystemStats::getJUCEVersion());
    printed.removeEmptyStrings();
    EXPECT_TRUE (printed.isEmpty()) << run.printed;

    const auto root = readOutput (output);
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 1);
    const auto& element = *root->getChildElement (0);
    EXPECT_TRUE (element.hasTagName ("PLUGIN"));

    juce::PluginDescription description;
    ASSERT_TRUE (description.loadFromXml (element));
    // With false, the attributes must also appear in the same order as loadFromXml and createXml
    // would write them.
    EXPECT_TRUE (description.createXml()->isEquivalentTo (&element, false));
    EXPECT_EQ (description.fileOrIdentifier, bundle.getFullPathName());
    EXPECT_EQ (description.name, "VhRecorder");
    EXPECT_EQ (description.manufacturerName, "Corvanel Tests");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (ScannerProgram, OutputInAMissingFolderExitsWithThree)
{
    // This path is not made fresh; the case relies on nothing having created it.
    const auto missingFolder = tempFolder().getChildFile ("missing");
    const auto run =
        runScanner ({ recorderBundle().getFullPathName(), missingFolder.getChildFile ("out.xml").getFullPathName() });
    EXPECT_EQ (run.exitCode, 3);
    // The scanner must not create the output's folder.
    EXPECT_FALSE (missingFolder.exists());
}

TEST (ScannerProgram, FurtherArgumentsChangeNothing)
{
    const auto folder = freshFolder ("extra-arguments");
    const auto plugin = recorderBundle().getFullPathName();
    const auto twoArguments = folder.getChildFile ("two.xml");
    const auto unused = folder.getChildFile ("unused.xml");
    // The baseline run with exactly two arguments.
    ASSERT_EQ (runScanner ({ plugin, twoArguments.getFullPathName() }).exitCode, 0);

    // A third path that must never be written, then options followed by that same path.
    for (const auto& extra : { juce::StringArray { unused.getFullPathName() },
                               juce::StringArray { "-v", "--help", unused.getFullPathName() } })
    {
        SCOPED_TRACE (extra.joinIntoString (" "));
        const auto output = folder.getChildFile ("more.xml");
        juce::StringArray arguments { plugin, output.getFullPathName() };
        arguments.addArray (extra);

        EXPECT_EQ (runScanner (arguments).exitCode, 0);
        EXPECT_EQ (withoutScanTime (output), withoutScanTime (twoArguments));
        EXPECT_NE (withoutScanTime (output), "");
        EXPECT_FALSE (unused.exists());
    }
}
