#include "ModuleSymbols.h"
#include "ScanFixtures.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace testhost;
using namespace scanfixtures;

// The plug-in as a host loads it: from inside its own module, not the host's program, it finds
// VellicorHostScanner beside its library, and its scanner runs that program to scan a plug-in file.
// The bundle is a copy whose scanner program records each start and then runs the built one.
TEST (ScannerBesideTheModule, TheLoadedPluginScansThroughTheProgramBesideItsLibrary)
{
    const auto folder = freshFolder ("beside");
    const auto bundle = copyBundle (vellicorBundle(), freshFolder ("beside/installed"), "VellicorHost");
    const auto library = libraryOf (bundle);
    const auto scanner = library.getSiblingFile ("VellicorHostScanner");
    const auto started = folder.getChildFile ("started.txt");
    writeScript (scanner, "printf '%s\\n' \"$1\" >> '" + started.getFullPathName() + "'\nexec '" +
                              scannerProgram().getFullPathName() + "' \"$@\"");
    const auto recorder = copyBundle (testhost::recorderBundle(), freshFolder ("beside/plugins"), "VhRecorderCopy");

    // Creating an instance loads the module, as a DAW does.
    const auto plugin = createInstance (bundle, 44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    const ModuleSymbols code (library);
    ASSERT_TRUE (code.isValid());

    // The plug-in's functions, called as the C++ ABI calls them: a class returned or passed by value goes
    // through the address of its storage. What the plug-in's code made is released by its own destructors,
    // since it may hold that code's copy of JUCE's empty-string marker, which this program's copy would take
    // for a string of its own.
    const auto getScannerExecutable = (void* (*)(void*))code.find ("getScannerExecutable()");
    const auto constructScanner =
        (void (*) (void*, void*))code.find ("OutOfProcessScanner::OutOfProcessScanner(juce::File)");
    const auto destroyString = (void (*) (void*))code.find ("juce::String::~String()");
    const auto destroyDescription = (void (*) (void*))code.find ("juce::PluginDescription::~PluginDescription()");
    ASSERT_NE (getScannerExecutable, nullptr);
    ASSERT_NE (constructScanner, nullptr);
    ASSERT_NE (destroyString, nullptr);
    ASSERT_NE (destroyDescription, nullptr);

    alignas (juce::File) unsigned char program[sizeof (juce::File)];
    getScannerExecutable (program);
    const auto& found = *reinterpret_cast<const juce::File*> (program);
    EXPECT_TRUE (found == scanner) << found.getFullPathName();

    // The plug-in's own scanner, made by its own constructor with the program it found.
    alignas (std::max_align_t) unsigned char scannerObject[256];
    constructScanner (scannerObject, program);
    destroyString (program);
    auto* pluginsScanner = reinterpret_cast<juce::KnownPluginList::CustomScanner*> (scannerObject);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    EXPECT_TRUE (pluginsScanner->findPluginTypesFor (format, types, recorder.getFullPathName()));
    pluginsScanner->~CustomScanner();

    EXPECT_EQ (started.loadFileAsString(), recorder.getFullPathName() + "\n");
    EXPECT_FALSE (isLoadedInThisProcess (libraryOf (recorder))) << "scanned in the host's process";
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "VhRecorder");
    EXPECT_EQ (types[0]->fileOrIdentifier, recorder.getFullPathName());

    for (auto* type : types)
    {
        destroyDescription (type);
        ::operator delete (type);
    }

    types.clear (false);
}
