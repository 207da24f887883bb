#pragma once

#include "Rack/RackSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vellicor
{
class RackRenderer;

/** Creates hosted plug-ins for the rack's slots, asynchronously, and hands each one to the rack.

    The format manager creates the instance at the renderer's current sample rate and block size and
    reports back on the message thread; the installer then puts it in its slot and onDone hears how it
    went. An insert that comes up without any buses is thrown away and created once more after
    insertRetryDelayMs. Once the loader is gone (or stopped), nothing it started does anything more: a
    late instance is deleted, onDone is never called.
*/
class PluginLoader
{
public:
    /** Receives a load's error text, empty on success; called at most once, on the message thread, and
        never once the loader is gone. */
    using LoadCallback = std::function<void (const juce::String&)>;

    /** Tells the loads of one restore from those of another; notRestored for every other load. */
    using RestoreId = std::uint64_t;
    static constexpr RestoreId notRestored = 0;

    struct Request
    {
        int slotIndex = 0;
        PluginRole role = PluginRole::instrument;
        juce::PluginDescription description;
        RestoreId restoreId = notRestored;
    };

    /** Puts a created instance in the request's slot and role; message thread. */
    using Installer = std::function<void (const Request&, std::unique_ptr<juce::AudioPluginInstance>)>;

    static constexpr int insertRetryDelayMs = 1500;

    PluginLoader (juce::AudioPluginFormatManager& formats, const RackRenderer& renderer, Installer install);
    ~PluginLoader();

    /** Starts the first attempt and returns at once; message thread. */
    void load (Request request, LoadCallback onDone);

    /** Posts load to the message thread and returns without waiting; any thread. */
    void loadLater (Request request, LoadCallback onDone);

    /** Ends every pending load: from now on they find the loader gone, and no second attempt waits any
        more. Message thread, or while it is held still. */
    void stop();

private:
    class Retry;

    void attempt (Request request, LoadCallback onDone, int attemptNumber);
    /** The retry's time has come: it goes, and the second attempt starts. */
    void retryDue (Retry& retry);

    juce::AudioPluginFormatManager& formatManager;
    const RackRenderer& renderer;
    const Installer installer;
    std::vector<std::unique_ptr<Retry>> retries; // message thread

    // Its shared pointer is made by the constructor, so weak references taken on the host's thread and on
    // the message thread never race to create it.
    juce::WeakReference<PluginLoader>::Master masterReference;
    friend class juce::WeakReference<PluginLoader>;

    JUCE_DECLARE_NON_COPYABLE (PluginLoader)
};
} // namespace vellicor
