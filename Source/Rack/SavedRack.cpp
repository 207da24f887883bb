#include "SavedRack.h"

#include "Common/UntrustedXml.h"
#include "Rack/OnMessageThread.h"
#include "Rack/RackRenderer.h"

#include <climits>

namespace vellicor
{
namespace
{
const juce::Identifier slotType ("SLOT");
const juce::Identifier indexProperty ("index");
const juce::Identifier descriptionProperty ("description");
const juce::Identifier stateProperty ("state");

constexpr int maxStateSizeDigits = 10; // INT_MAX has ten

/** Reads a saved state text (the size in bytes, a dot, six bits per character). JUCE's reader sizes the
    block from the size field before it looks at the data, so a negative, overflowing or absurd size
    would become a huge allocation: only a size that the characters after the dot actually carry, and
    that fits the int a plug-in receives, is accepted. */
bool readStateText (const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar ('.');

    if (dot < 1 || dot > maxStateSizeDigits)
        return false;

    std::uint64_t size = 0;
    auto p = text.getCharPointer();

    for (int i = 0; i < dot; ++i)
    {
        const auto c = p.getAndAdvance();

        if (c < '0' || c > '9')
            return false;

        size = size * 10 + (std::uint64_t) (c - '0');
    }

    if (size > (std::uint64_t)INT_MAX)
        return false;

    // JUCE decodes the characters '+' (43) to 'z' (122) and skips every other one.
    std::uint64_t numDataCharacters = 0;

    for (++p; ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= '+' && c <= 'z')
            ++numDataCharacters;
    }

    if (size * 8 > numDataCharacters * 6)
        return false;

    return block.fromBase64Encoding (text);
}
} // namespace

SavedRack::SavedRack (const RackRenderer& rendererToUse, PluginLoader& loaderToUse)
    : renderer (rendererToUse)
    , loader (loaderToUse)
{
}

const juce::Identifier& SavedRack::roleTag (PluginRole role)
{
    static const juce::Identifier instrumentTag ("INSTRUMENT");
    static const juce::Identifier insertTag ("INSERT");
    return role == PluginRole::instrument ? instrumentTag : insertTag;
}

void SavedRack::save (juce::ValueTree& rackTree) const
{
    // Instances are exchanged on the message thread only, and hosted plug-ins give their state there:
    // a save on the host's thread never reads a slot while it is exchanged.
    runOnMessageThread ([&] { saveSlots (rackTree); });
}

void SavedRack::saveSlots (juce::ValueTree& rackTree) const
{
    for (int i = 0; i < numSlots; ++i)
    {
        juce::ValueTree slotTree (slotType);
        slotTree.setProperty (indexProperty, i, nullptr);

        for (const auto role : { PluginRole::instrument, PluginRole::insert })
        {
            juce::ValueTree kept;
            {
                const juce::ScopedLock sl (keptEntriesLock);
                const auto& entry = keptEntries[(size_t)i][(size_t)role].entry;

                if (entry.isValid())
                    kept = entry.createCopy();
            }

            if (kept.isValid())
                slotTree.appendChild (kept, nullptr);
            else
                writeInstance (slotTree, roleTag (role), renderer.pluginAt (i, role));
        }

        rackTree.appendChild (slotTree, nullptr);
    }
}

void SavedRack::writeInstance (juce::ValueTree& slotTree, const juce::Identifier& tag,
                               juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;

    juce::ValueTree entry (tag);
    juce::PluginDescription description;
    instance->fillInPluginDescription (description);
    // Hosted VST3 plug-ins stamp the description with the time it is filled in, which would make every
    // save of an unchanged project differ from the last.
    description.lastInfoUpdateTime = juce::Time();

    if (const auto xml = description.createXml())
        entry.setProperty (descriptionProperty, xml->toString(), nullptr);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    entry.setProperty (stateProperty, state.toBase64Encoding(), nullptr);

    slotTree.appendChild (entry, nullptr);
}

void SavedRack::restore (const juce::ValueTree& rackTree)
{
    for (const auto& child : rackTree)
    {
        if (! child.hasType (slotType))
            continue;

        const auto index = (int)child.getProperty (indexProperty);

        if (! juce::isPositiveAndBelow (index, numSlots))
            continue;

        restoreEntry (index, PluginRole::instrument, child.getChildWithName (roleTag (PluginRole::instrument)));
        restoreEntry (index, PluginRole::insert, child.getChildWithName (roleTag (PluginRole::insert)));
    }
}

void SavedRack::restoreEntry (int slotIndex, PluginRole role, const juce::ValueTree& entry)
{
    const auto descriptionText = entry.getProperty (descriptionProperty).toString();
    const auto stateText = entry.getProperty (stateProperty).toString();

    if (descriptionText.isEmpty())
        return;

    // A saved description is outside input: the framework's parser hangs on some damaged texts.
    const auto xml = parseUntrustedXml (descriptionText);

    if (xml == nullptr)
        return;

    PluginLoader::Request request { slotIndex, role, {}, PluginLoader::notRestored };

    if (! request.description.loadFromXml (*xml))
        return;

    // Until its plug-in is installed, the entry is what a save writes for this slot and role: a plug-in
    // that is missing here, fails to load or is still loading keeps its saved settings.
    {
        juce::ValueTree kept (roleTag (role));
        kept.copyPropertiesAndChildrenFrom (entry, nullptr);

        const juce::ScopedLock sl (keptEntriesLock);
        request.restoreId = ++lastRestoreId;
        keptEntries[(size_t)slotIndex][(size_t)role] = { kept, request.restoreId };
    }

    // The rack tab never offers the plug-in itself; a crafted state must not make it host itself either,
    // which would load instance after instance. The entry stays as restored.
    if (request.description.name == productName)
        return;

    loader.loadLater (std::move (request), stateApplier (slotIndex, role, stateText));
}

void SavedRack::installed (int slotIndex, PluginRole role, PluginLoader::RestoreId restoreId)
{
    const juce::ScopedLock sl (keptEntriesLock);
    auto& kept = keptEntries[(size_t)slotIndex][(size_t)role];

    if (restoreId == PluginLoader::notRestored || kept.restoreId == restoreId)
        kept = {};
}

PluginLoader::LoadCallback SavedRack::stateApplier (int slotIndex, PluginRole role, juce::String stateText) const
{
    // The loader calls it only while it lives, and so while the rack does.
    return [this, slotIndex, role, stateText] (const juce::String& error)
    {
        if (error.isNotEmpty())
            return;

        juce::MemoryBlock block;

        if (! readStateText (stateText, block) || block.isEmpty())
            return;

        if (auto* instance = renderer.pluginAt (slotIndex, role))
            instance->setStateInformation (block.getData(), (int)block.getSize());
    };
}
} // namespace vellicor
