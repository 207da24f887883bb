#pragma once

#include "TestPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

/** What the scanner suites share: the built scanner program and test plug-ins, copies of them under any
    name in the test's own temporary folder, and the processes this test process has started. */
namespace scanfixtures
{
inline juce::File pluginBundle()
{
    return testplugins::vellicorBundle();
}

inline juce::File scannerProgram()
{
    return juce::File (VH_SCANNER_PROGRAM);
}

using testplugins::faultyBundle;
using testplugins::recorderBundle;

inline juce::File tempFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

/** A fresh, empty folder under the temporary folder (which every test process has to itself). */
inline juce::File freshFolder (const juce::String& relativePath)
{
    auto folder = tempFolder().getChildFile (relativePath);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Copies a bundle into folder as "<name>.vst3", its library renamed to match, as a VST3 bundle needs. */
inline juce::File copyBundle (const juce::File& bundle, const juce::File& folder, const juce::String& name)
{
    const auto copy = folder.getChildFile (name + ".vst3");
    bundle.copyDirectoryTo (copy);
    const auto libraries = copy.getChildFile ("Contents").getChildFile ("x86_64-linux");
    libraries.getChildFile (bundle.getFileNameWithoutExtension() + ".so")
        .moveFileTo (libraries.getChildFile (name + ".so"));
    return copy;
}

/** The library inside a bundle: Contents/x86_64-linux/<bundle name>.so. */
inline juce::File libraryOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile ("x86_64-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

/** The file is mapped into this process: a module loaded from it, which a scan out of process never does. */
inline bool isLoadedInThisProcess (const juce::File& library)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (library.getFullPathName());
}

/** An executable shell script. */
inline juce::File writeScript (const juce::File& file, const juce::String& body)
{
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}

/** Scan outputs left in the temporary folder, hidden ones included. */
inline juce::Array<juce::File> leftoverScanFiles()
{
    return tempFolder().findChildFiles (juce::File::findFiles, true, "*.vhscan");
}

/** The processes whose parent is this process, zombies included, as "pid state" texts. */
inline juce::StringArray childrenOfThisProcess()
{
    juce::StringArray children;
    const auto self = (int)getpid();

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        fields.removeEmptyStrings();

        if (fields.size() >= 2 && fields[1].getIntValue() == self)
            children.add (entry.getFileName() + " " + fields[0]);
    }

    return children;
}
} // namespace scanfixtures
