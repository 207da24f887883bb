#include "PluginLoader.h"

#include "Rack/RackRenderer.h"

#include <cmath>

namespace vellicor
{
namespace
{
/** Calls f on the message thread once the millisecond counter has reached dueMs. JUCE's timers may fire up
    to a tenth of a second early (their thread counts the time since its last wake-up), so an early call
    waits out the rest. */
void callWhenDue (double dueMs, std::function<void()> f)
{
    const auto remaining = (int)std::ceil (dueMs - juce::Time::getMillisecondCounterHiRes());

    juce::Timer::callAfterDelay (juce::jmax (1, remaining),
                                 [dueMs, f]
                                 {
                                     if (juce::Time::getMillisecondCounterHiRes() < dueMs)
                                         callWhenDue (dueMs, f);
                                     else
                                         f();
                                 });
}

bool hasNoBuses (const juce::AudioPluginInstance& instance)
{
    return instance.getBusCount (true) == 0 && instance.getBusCount (false) == 0;
}
} // namespace

PluginLoader::PluginLoader (juce::AudioPluginFormatManager& formats, const RackRenderer& rendererToUse,
                            Installer install)
    : formatManager (formats)
    , renderer (rendererToUse)
    , installer (std::move (install))
{
    masterReference.getSharedPointer (this);
}

PluginLoader::~PluginLoader()
{
    stop();
}

void PluginLoader::load (Request request, LoadCallback onDone)
{
    attempt (std::move (request), std::move (onDone), 1);
}

void PluginLoader::loadLater (Request request, LoadCallback onDone)
{
    const juce::WeakReference<PluginLoader> weakLoader (this);

    juce::MessageManager::callAsync (
        [weakLoader, request, onDone]
        {
            if (auto* loader = weakLoader.get())
                loader->load (request, onDone);
        });
}

void PluginLoader::attempt (Request request, LoadCallback onDone, int attemptNumber)
{
    const juce::WeakReference<PluginLoader> weakLoader (this);

    // The rate and block size change only in prepare, which holds the message thread still.
    formatManager.createPluginInstanceAsync (
        request.description, renderer.getSampleRate(), renderer.getBlockSize(),
        [weakLoader, request, onDone, attemptNumber] (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                      const juce::String& error)
        {
            auto* loader = weakLoader.get();

            if (loader == nullptr)
                return; // the instance goes with this call

            if (instance != nullptr && request.role == PluginRole::insert && attemptNumber == 1 &&
                hasNoBuses (*instance))
            {
                // An effect that comes up without any buses may come up whole on a second attempt.
                instance.reset();
                callWhenDue (juce::Time::getMillisecondCounterHiRes() + insertRetryDelayMs,
                             [weakLoader, request, onDone]
                             {
                                 if (auto* l = weakLoader.get())
                                     l->attempt (request, onDone, 2);
                             });
                return;
            }

            const auto created = instance != nullptr;

            if (created)
                loader->installer (request, std::move (instance));

            // The installer's listeners run synchronously; onDone hears nothing once the rack is gone.
            if (onDone && weakLoader.get() != nullptr)
                onDone (! created && error.isEmpty() ? juce::translate ("Could not create the plugin instance")
                                                     : error);
        });
}
} // namespace vellicor
