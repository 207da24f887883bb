#include "PluginLoader.h"

#include "Rack/RackRenderer.h"

#include <algorithm>
#include <cmath>

namespace vellicor
{
namespace
{
bool hasNoBuses (const juce::AudioPluginInstance& instance)
{
    return instance.getBusCount (true) == 0 && instance.getBusCount (false) == 0;
}
} // namespace

/** An insert's second attempt, waiting for its time. The loader owns it, so a stopped loader leaves none
    behind. Message thread. */
class PluginLoader::Retry : private juce::Timer
{
public:
    Retry (PluginLoader& ownerToUse, Request requestToRetry, LoadCallback onDoneToUse)
        : owner (ownerToUse)
        , request (std::move (requestToRetry))
        , onDone (std::move (onDoneToUse))
        , dueMs (juce::Time::getMillisecondCounterHiRes() + insertRetryDelayMs)
    {
        startTimer (insertRetryDelayMs);
    }

    ~Retry() override { stopTimer(); }

private:
    friend class PluginLoader;

    void timerCallback() override
    {
        // JUCE's timers may fire up to a tenth of a second early (their thread counts the time since its
        // last wake-up): an early call waits out the rest.
        const auto remaining = (int)std::ceil (dueMs - juce::Time::getMillisecondCounterHiRes());

        if (remaining > 0)
            startTimer (remaining);
        else
            owner.retryDue (*this);
    }

    PluginLoader& owner;
    Request request;
    LoadCallback onDone;
    const double dueMs;
};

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

void PluginLoader::stop()
{
    masterReference.clear();
    retries.clear();
}

void PluginLoader::retryDue (Retry& retry)
{
    auto request = std::move (retry.request);
    auto onDone = std::move (retry.onDone);

    // Deletes the timer from inside its own callback, which JUCE allows.
    retries.erase (
        std::find_if (retries.begin(), retries.end(), [&retry] (const auto& r) { return r.get() == &retry; }));
    attempt (std::move (request), std::move (onDone), 2);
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
                loader->retries.push_back (std::make_unique<Retry> (*loader, request, onDone));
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
