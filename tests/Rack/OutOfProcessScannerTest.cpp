/*
 * Checks OutOfProcessScanner, which scans one plug-in file in a child program and reads back the
 * descriptions that child wrote. The tests use the real scanner program, small shell scripts that
 * wrap it or take its place, and a full directory scan through juce::KnownPluginList. Each test
 * builds a scanner from a program path and calls findPluginTypesFor, directly or through
 * scanNames. It then checks the names returned and the side effects: the arguments the child got,
 * whether the plug-in library was loaded into this process, and how long each file took. The child
 * gets the plug-in path as $1 and an output file ending in vhscan as $2. Types count only when the
 * child ends with code 0, was not killed by a signal, and left output that parses.
 */
#include "Rack/OutOfProcessScanner.h"
#include "ScanFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace vellicor;
using namespace scanfixtures;

namespace
{
/** Every scan must leave no process and no output file behind, whatever the plug-in did. */
class OutOfProcessScan : public ::testing::Test
{
protected:
    // Runs after every test, however it ended. The process list is joined into one string, so a
    // failure names each child still running; an empty string means none is left.
    void TearDown() override
    {
        EXPECT_EQ (childrenOfThisProcess().joinIntoString (", "), "");
        EXPECT_EQ (leftoverScanFiles().size(), 0);
    }

    // findPluginTypesFor is expected to return true even when nothing was found, as after a crash,
    // bad output or a skipped path. So the outcome shows only in the names, which are kept in the
    // order found.
    juce::StringArray scanNames (OutOfProcessScanner& scanner, const juce::String& fileOrIdentifier)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        EXPECT_TRUE (scanner.findPluginTypesFor (format, found, fileOrIdentifier));
        juce::StringArray names;

        for (auto* description : found)
            names.add (description->name);

        return names;
    }

    // Passed to every scan. When a scan runs in this process, the library is loaded here, as the
    // in-process test shows.
    juce::VST3PluginFormat format;
};

// A separate fixture name for the test that waits out the scan timeout, so a gtest filter can pick
// it out or leave it out.
class OutOfProcessScanSlow : public OutOfProcessScan
{
};

// Builds one description as single-line XML without a header, so several can sit side by side
// inside a root tag in a script's here-document. uniqueId is the name's hash, so Alpha and Beta
// get different ids.
juce::String descriptionXml (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/plugins/" + name + ".vst3";
    description.uniqueId = name.hashCode();
    return description.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

} // namespace

// The test expects this copy to end its child abnormally and yield no types, while this process
// survives and TearDown finds no child left.
TEST_F (OutOfProcessScan, CrashingPluginTakesOnlyItsProcessDown)
{
    const auto crashing = copyBundle (faultyBundle(), freshFolder ("crash"), "VhCrash");
    OutOfProcessScanner scanner (scannerProgram());
    EXPECT_EQ (scanNames (scanner, crashing.getFullPathName()), juce::StringArray());
}

// A plug-in that is described completely and then takes the scanner down while it is unloaded: the
// output is there, but a process that died of a signal did not end well, so nothing is listed.
TEST_F (OutOfProcessScan, PluginThatCrashesWhenUnloadedYieldsNoTypes)
{
    const auto folder = freshFolder ("unload");
    // The scanner's own output file does not outlive a scan, as TearDown checks. The script
    // therefore copies it here, to prove the child finished writing its answer before it died.
    const auto written = folder.getChildFile ("written.xml");
    // The real scanner program; what it wrote is kept aside, then the script ends as the scanner did.
    const auto program = writeScript (folder.getChildFile ("scanner.sh"),
                                      "'" + scannerProgram().getFullPathName() +
                                          "' \"$@\"\nstatus=$?\n"
                                          "cp \"$2\" '" +
                                          written.getFullPathName() +
                                          "'\n"
                                          "[ $status -gt 128 ] && kill -$((status - 128)) $$\nexit $status");
    // A shell reports death by signal N as status 128+N. The script re-raises that signal on
    // itself, so the scanner sees the same kind of death and not a plain exit; for example, status
    // 139 becomes kill -11.
    OutOfProcessScanner scanner (program);

    struct Case
    {
        const char* name;
        juce::StringArray expected;
    };

    // The two unload cases write the same VhFaulty description as the third but are expected to
    // list nothing. This shows the way the child ended, not its output, decides the result.
    const Case cases[] = { { "VhUnloadSegv", {} }, { "VhUnloadKill", {} }, { "VhFaultyCopy", { "VhFaulty" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removed first, so a copy left by the previous case cannot pass the checks below.
        written.deleteFile();
        const auto bundle = copyBundle (faultyBundle(), folder, c.name);

        EXPECT_EQ (scanNames (scanner, bundle.getFullPathName()), c.expected);
        juce::OwnedArray<juce::PluginDescription> wasWritten;
        OutOfProcessScanner::readScanOutput (written.loadFileAsString(), wasWritten);
        ASSERT_EQ (wasWritten.size(), 1) << "the scanner died before it wrote its answer";
        EXPECT_EQ (wasWritten[0]->name, "VhFaulty");
        // Whatever the outcome, the library must not be loaded here: only the child touched it.
        EXPECT_FALSE (isLoadedInThisProcess (libraryOf (bundle)));
    }
}

// What the child leaves decides the result; it is started with the plug-in file and the output file.
TEST_F (OutOfProcessScan, ReadsTheOutputOnlyAfterAScanThatEndedWell)
{
    const auto folder = freshFolder ("protocol");
    const auto alpha = descriptionXml ("Alpha");
    const auto beta = descriptionXml ("Beta");
    // The quoted END keeps the shell from expanding anything inside the XML, and $2 is the output
    // path the scanner passed.
    const auto writeOutput = [] (const juce::String& text) { return "cat > \"$2\" <<'END'\n" + text + "\nEND\n"; };

    struct Case
    {
        const char* what;
        juce::String script;
        juce::StringArray expected;
    };

    // Only three cases expect types, and each exits with code 0, is not killed and writes XML that
    // parses. A nonzero exit, missing output or a signal each yields nothing, even when the output
    // is complete.
    const Case cases[] = {
        { "two types, in the file's order",
          writeOutput ("<PLUGINS>" + beta + alpha + "</PLUGINS>"),
          { "Beta", "Alpha" } },
        { "any root; children that are no description skipped",
          writeOutput ("<FOUND><OTHER name=\"x\"/>" + alpha + "</FOUND>"),
          { "Alpha" } },
        { "output written, exit code 1", writeOutput ("<PLUGINS>" + alpha + "</PLUGINS>") + "exit 1", {} },
        { "output written, exit code 3", writeOutput ("<PLUGINS>" + alpha + "</PLUGINS>") + "exit 3", {} },
        { "exit code 0 without output", "exit 0", {} },
        { "unparsable output", writeOutput ("<PLUGINS><PLUGIN"), {} },
        { "killed by a signal, which is reported as exit code 0", "kill -KILL $$", {} },
        { "output written, then killed", writeOutput ("<PLUGINS>" + alpha + "</PLUGINS>") + "kill -KILL $$", {} },
        { "output written, then crashed", writeOutput ("<PLUGINS>" + alpha + "</PLUGINS>") + "kill -SEGV $$", {} },
        // Its output streams are not captured, so nothing blocks it however much it prints.
        { "prints a megabyte first",
          "head -c 1048576 /dev/zero\n" + writeOutput ("<PLUGINS>" + alpha + "</PLUGINS>"),
          { "Alpha" } },
    };

    const auto arguments = folder.getChildFile ("arguments.txt");
    const auto plugin = folder.getChildFile ("Some Plugin.vst3").getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each script first records $0, $1 and the extension of $2. ${2##*.} drops everything up
        // to the last dot, so a.b.vhscan gives vhscan.
        const auto program =
            writeScript (folder.getChildFile ("scanner.sh"), "printf '%s|%s|%s' \"$0\" \"$1\" \"${2##*.}\" > '" +
                                                                 arguments.getFullPathName() + "'\n" + c.script);
        OutOfProcessScanner scanner (program);

        EXPECT_EQ (scanNames (scanner, plugin), c.expected);
        EXPECT_EQ (arguments.loadFileAsString(), program.getFullPathName() + "|" + plugin + "|vhscan");
        // Checked for each case, because TearDown only sees what is left after the last one.
        EXPECT_EQ (leftoverScanFiles().size(), 0);
    }
}

TEST_F (OutOfProcessScan, PathsThatNameThePluginItselfAreNeverScanned)
{
    const auto folder = freshFolder ("self");
    const auto scanned = folder.getChildFile ("scanned.txt");
    // The real scanner program, behind a script that records each file it is started for.
    const auto program = writeScript (folder.getChildFile ("scanner.sh"),
                                      "printf '%s' \"$1\" > '" + scanned.getFullPathName() + "'\nexec '" +
                                          scannerProgram().getFullPathName() + "' \"$@\"");
    // exec replaces the recording shell with the real scanner, so its exit status and signals
    // reach OutOfProcessScanner unchanged.
    OutOfProcessScanner scanner (program);

    struct Case
    {
        juce::File file;
        bool skipped;
    };

    // The cases expect a path to be skipped, with no child started, when a folder or the file name
    // holds vellicorhost in any letter case, and for pluginBundle() itself. Written with a space,
    // as in "Vellicor Host", it does not match.
    const Case cases[] = {
        { copyBundle (recorderBundle(), freshFolder ("self/vellicorhost"), "VhRecorder"), true },
        { copyBundle (recorderBundle(), folder, "MyVELLICORHOSTSynth"), true },
        { pluginBundle(), true },
        { copyBundle (recorderBundle(), freshFolder ("self/Vellicor Host"), "VhRecorder"), false },
        { copyBundle (recorderBundle(), folder, "VhRecorder"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        // Deleted so that, for a skipped path, its absence proves no process was started.
        scanned.deleteFile();
        const auto names = scanNames (scanner, c.file.getFullPathName());

        if (c.skipped)
        {
            EXPECT_EQ (names, juce::StringArray());
            EXPECT_FALSE (scanned.exists()) << "a process was started";
        }
        else
        {
            EXPECT_EQ (names, juce::StringArray ("VhRecorder"));
            EXPECT_EQ (scanned.loadFileAsString(), c.file.getFullPathName());
        }
    }
}

TEST_F (OutOfProcessScan, WithoutTheScannerProgramFilesAreScannedInProcess)
{
    const auto folder = freshFolder ("in-process");
    // A directory with the program's name: it exists but cannot be run.
    folder.getChildFile ("VellicorHostScanner").createDirectory();

    // An empty path, a path inside a folder that does not exist, and a directory. Each is expected
    // to make the scanner scan in this process and load the library here.
    const juce::File programs[] = { {},
                                    folder.getChildFile ("missing").getChildFile ("VellicorHostScanner"),
                                    folder.getChildFile ("VellicorHostScanner") };

    for (size_t i = 0; i < std::size (programs); ++i)
    {
        SCOPED_TRACE (programs[i].getFullPathName());
        // A separate copy for each case, so each isLoadedInThisProcess check reflects only that
        // case's scan.
        const auto bundle = copyBundle (recorderBundle(), folder, "VhRecorderCopy" + juce::String ((int)i));
        OutOfProcessScanner scanner (programs[i]);

        EXPECT_EQ (scanNames (scanner, bundle.getFullPathName()), juce::StringArray ("VhRecorder"));
        EXPECT_TRUE (isLoadedInThisProcess (libraryOf (bundle)));
    }
}

// Closing the plug-in list window abandons its scan; a hanging child must not hold it up.
TEST_F (OutOfProcessScan, AbandonedScanKillsItsChildAtOnce)
{
    const auto hanging = copyBundle (faultyBundle(), freshFolder ("abandon"), "VhHang");
    OutOfProcessScanner scanner (scannerProgram());
    juce::OwnedArray<juce::PluginDescription> found;
    std::atomic<bool> returnedTrue { false };

    // The scan runs on a pool thread, so this thread can wait for the child to appear and then
    // abandon the job.
    juce::ThreadPool pool (1);
    pool.addJob ([&] { returnedTrue = scanner.findPluginTypesFor (format, found, hanging.getFullPathName()); });

    // Polls every 10 ms, at most 500 times, so it gives up after about 5 s.
    for (int i = 0; i < 500 && childrenOfThisProcess().isEmpty(); ++i)
        juce::Thread::sleep (10);

    ASSERT_EQ (childrenOfThisProcess().size(), 1);
    juce::Thread::sleep (500); // inside the plug-in's constructor by now

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Passing true asks the running job to stop and waits up to 20 s. The scan must notice the
    // request and kill its child, so the wait ends within 5 s.
    EXPECT_TRUE (pool.removeAllJobs (true, 20000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    // An abandoned scan still returns true, with no types.
    EXPECT_TRUE (returnedTrue);
    EXPECT_EQ (found.size(), 0);
    EXPECT_FALSE (isLoadedInThisProcess (libraryOf (hanging)));
}

// The plug-in list window's scan of a folder, one file after another through the list.
TEST_F (OutOfProcessScanSlow, CrashingHangingAndGoodPluginInOneScan)
{
    const auto folder = freshFolder ("scan");
    const auto crashing = copyBundle (faultyBundle(), folder, "VhCrash");
    const auto hanging = copyBundle (faultyBundle(), folder, "VhHang");
    const auto good = copyBundle (recorderBundle(), folder, "VhRecorder");

    juce::KnownPluginList list;
    // The list hands each file to this scanner instead of loading it in this process.
    list.setCustomScanner (std::make_unique<OutOfProcessScanner> (scannerProgram()));
    juce::PluginDirectoryScanner directoryScanner (list, format, juce::FileSearchPath (folder.getFullPathName()), true,
                                                   tempFolder().getChildFile ("RecentlyCrashedPlugins.txt"));
    std::map<juce::String, double> secondsPerFile;

    for (auto more = true; more;)
    {
        juce::String name; // the file's full path, for VST3
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // name receives the file just scanned, so the map's keys become the three bundle paths.
        // The loop ends once scanNextFile returns false.
        more = directoryScanner.scanNextFile (true, name);
        secondsPerFile[name] = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    ASSERT_EQ (secondsPerFile.size(), 3u);
    const auto secondsFor = [&] (const juce::File& bundle) { return secondsPerFile[bundle.getFullPathName()]; };
    // The hanging copy must last at least the timeout and end within 10 s after it. If
    // scanTimeoutMs were 30000, the allowed range would be 30 s to 40 s.
    EXPECT_GE (secondsFor (hanging), OutOfProcessScanner::scanTimeoutMs / 1000.0);
    EXPECT_LT (secondsFor (hanging), OutOfProcessScanner::scanTimeoutMs / 1000.0 + 10.0);
    EXPECT_LT (secondsFor (crashing), 10.0);

    const auto types = list.getTypes();
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0].name, "VhRecorder");
    EXPECT_EQ (types[0].fileOrIdentifier, good.getFullPathName());
    // Neither failure is added to the blacklist; both appear only among the scanner's failed
    // files.
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray());

    auto failed = directoryScanner.getFailedFiles();
    // sort (false) is case-sensitive. The paths share a folder, so VhCrash sorts before VhHang.
    failed.sort (false);
    EXPECT_EQ (failed, juce::StringArray (crashing.getFullPathName(), hanging.getFullPathName()));
    EXPECT_FALSE (isLoadedInThisProcess (libraryOf (crashing)));
    EXPECT_FALSE (isLoadedInThisProcess (libraryOf (hanging)));
}
