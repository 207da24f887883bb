#include "InstrumentRack.h"

#include "Rack/MessageThreadLock.h"
#include "Rack/OnMessageThread.h"

namespace vellicor
{
InstrumentRack::InstrumentRack()
    : loader (catalogue.getFormatManager(), renderer,
              [this] (const PluginLoader::Request& request, std::unique_ptr<juce::AudioPluginInstance> instance)
              { installPlugin (request, std::move (instance)); })
    , savedRack (renderer, loader)
{
    masterReference.getSharedPointer (this);
}

InstrumentRack::~InstrumentRack()
{
    // Hosted plug-ins are released on the message thread first, as they are prepared there; one that a
    // pending load installs meanwhile is released below with the message thread held still.
    runOnMessageThread ([this] { renderer.releaseAllPlugins(); });

    // Pending message-thread callbacks check a weak reference and then use the rack, and pending
    // creations are messages to the format manager's formats: keeping the message thread still while
    // the references are cleared and every member goes makes both safe when the host destroys the
    // plug-in on another thread. The lock is let go when the last member has gone.

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        destructionLock.emplace();

    renderer.releaseAllPlugins();
    masterReference.clear();
    loader.stop();

    // Then the members go in reverse order: the renderer lets go of the render pool, then deletes the
    // slots from last to first, each insert before its instrument; the catalogue goes last.
}

void InstrumentRack::prepare (double newSampleRate, int newBlockSize, bool isNonRealtime)
{
    // Hosted plug-ins prepare on the message thread, where installation runs too: the message thread,
    // which may be waiting for the rack lock in setPlugin, cannot deadlock with us.
    runOnMessageThread ([&] { renderer.prepare (newSampleRate, newBlockSize, isNonRealtime); });
}

void InstrumentRack::release()
{
    // Hosted plug-ins let go of their resources with us, on the message thread where they were prepared.
    // A host deactivates us before destroying us, and JUCE's plug-in wrapper destroys us holding the
    // message thread still: then they could be released only off it, which VST3 and JUCE's hosting refuse.
    runOnMessageThread (
        [this]
        {
            renderer.release();
            renderer.releaseAllPlugins();
        });
}

void InstrumentRack::setPlugin (int slotIndex, PluginRole role, std::unique_ptr<juce::AudioPluginInstance> instance)
{
    installPlugin ({ slotIndex, role, {}, PluginLoader::notRestored }, std::move (instance));
}

void InstrumentRack::installPlugin (const PluginLoader::Request& request,
                                    std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (! juce::isPositiveAndBelow (request.slotIndex, numSlots))
    {
        jassertfalse;
        return;
    }

    // Free on the message thread; on any other thread it keeps installation ordered with prepare and
    // destruction in the same way.
    const MessageThreadLock messageThreadLock;
    auto previous = renderer.exchange (request.slotIndex, request.role, std::move (instance));
    savedRack.installed (request.slotIndex, request.role, request.restoreId);

    // Listeners close every plug-in window before the replaced instance goes, and the audio thread,
    // which reaches slots only under the lock, can no longer be using it.
    sendSynchronousChangeMessage();
    previous.reset();
}

void InstrumentRack::unloadPlugin (int slotIndex, PluginRole role)
{
    setPlugin (slotIndex, role, {});
}

void InstrumentRack::loadPluginAsync (int slotIndex, PluginRole role, const juce::PluginDescription& description,
                                      LoadCallback onDone)
{
    loader.load ({ slotIndex, role, description, PluginLoader::notRestored }, std::move (onDone));
}
} // namespace vellicor
