#include "ModuleSymbols.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace testhost;

namespace
{
juce::File libraryOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile ("x86_64-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool isLoadedInThisProcess (const juce::File& library)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (library.getFullPathName());
}
} // namespace

// The plug-in as a host loads it: from inside its own module, not the host's program, it finds
// VellicorHostScanner beside its library, and its scanner runs that program to scan a plug-in file.
// The bundle is a copy whose scanner program records each start and then runs the built one.
TEST (ScannerBesideTheModule, TheLoadedPluginScansThroughTheProgramBesideItsLibrary)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("beside");
    folder.deleteRecursively();
    const auto bundle = folder.getChildFile ("installed").getChildFile ("VellicorHost.vst3");
    ASSERT_TRUE (vellicorBundle().copyDirectoryTo (bundle));
    const auto library = libraryOf (bundle);
    const auto scanner = library.getSiblingFile ("VellicorHostScanner");
    const auto started = folder.getChildFile ("started.txt");
    ASSERT_TRUE (scanner.replaceWithText (
        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + started.getFullPathName() + "'\nexec '" +
            libraryOf (vellicorBundle()).getSiblingFile ("VellicorHostScanner").getFullPathName() + "' \"$@\"\n",
        false, false, "\n"));
    ASSERT_TRUE (scanner.setExecutePermission (true));

    const auto recorder = folder.getChildFile ("plugins").getChildFile ("VhRecorderCopy.vst3");
    ASSERT_TRUE (recorderBundle().copyDirectoryTo (recorder));
    ASSERT_TRUE (libraryOf (recorder).getSiblingFile ("VhRecorder.so").moveFileTo (libraryOf (recorder)));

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
