#include "FaultyProcessor.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
/** A signal the module raises when it is unloaded (its static objects go then), after a complete scan. */
struct UnloadFault
{
    ~UnloadFault()
    {
        if (signal != 0)
            std::raise (signal);
    }

    int signal = 0;
};

UnloadFault unloadFault;

void misbehaveAsNamed()
{
    // Inside a plug-in this is the module's own file, found from the address of JUCE's code in it.
    const auto name = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();

    if (name.contains ("Crash"))
        std::raise (SIGSEGV);

    if (name.contains ("Hang"))
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));

    // Long enough that a scan on the message thread shows, short of any time-out.
    if (name.contains ("Slow"))
        std::this_thread::sleep_for (std::chrono::seconds (5));

    if (name.contains ("UnloadSegv"))
        unloadFault.signal = SIGSEGV;

    if (name.contains ("UnloadKill"))
        unloadFault.signal = SIGKILL;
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
