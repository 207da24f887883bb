#include "FaultyProcessor.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
void misbehaveAsNamed()
{
    // Inside a plug-in this is the module's own file, found from the address of JUCE's code in it.
    const auto name = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();

    if (name.contains ("Crash"))
        std::raise (SIGSEGV);

    if (name.contains ("Hang"))
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
}
} // namespace

FaultyProcessor::FaultyProcessor()
    : PluginDefaults (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    misbehaveAsNamed();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FaultyProcessor();
}
