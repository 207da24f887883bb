#include "PluginCatalogue.h"

#include "Rack/MessageThreadLock.h"
#include "Rack/OutOfProcessScanner.h"

namespace vellicor
{
PluginCatalogue::PluginCatalogue()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
    knownPlugins.setCustomScanner (std::make_unique<OutOfProcessScanner>());
    settings = std::make_unique<SettingsFile>();
    listStore = std::make_unique<PluginListStore> (knownPlugins, *settings);

    // The list's change messages are delivered on the message thread, which must not walk its listeners
    // while the host's thread, which constructs us, adds one.
    const MessageThreadLock messageThreadLock;
    knownPlugins.addChangeListener (this);
}

PluginCatalogue::~PluginCatalogue()
{
    knownPlugins.dispatchPendingMessages();
    knownPlugins.removeChangeListener (this);
}

void PluginCatalogue::changeListenerCallback (juce::ChangeBroadcaster*)
{
    listStore->save();
}
} // namespace vellicor
