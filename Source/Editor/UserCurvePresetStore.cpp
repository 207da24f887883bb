/*
 * Converts curve presets to and from XML and keeps a copy of the list in presets. Every edit goes
 * through change, which, with a settings file, has updateXmlEntry hand it the entry as the file
 * holds it, applies the edit to that freshly read list, and writes back only when the edit reports
 * a change. Rename and removal go through changeShown, which finds the preset again by the name
 * and points the caller saw instead of trusting the index.
 */
#include "Editor/UserCurvePresetStore.h"

#include "Common/UntrustedXml.h"
#include "Editor/FactoryCurvePreset.h"

#include <cmath>

namespace vellicor
{
namespace
{
float readNumber (const juce::XmlElement& point, const char* attribute)
{
    // getDoubleValue gives 0 for a missing or non-numeric attribute; isfinite turns NaN and values
    // too large for a float, such as 1e300, into 0 as well.
    const auto value = (float)point.getStringAttribute (attribute).getDoubleValue();
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace

UserCurvePresetStore::UserCurvePresetStore (SettingsFile* settingsFile)
    : settings (settingsFile)
{
}

std::vector<UserCurvePreset> UserCurvePresetStore::presetsFromXml (const juce::XmlElement* xml)
{
    std::vector<UserCurvePreset> result;

    // No entry, or XML that did not parse, gives an empty list.
    if (xml == nullptr)
        return result;

    for (auto* presetXml : xml->getChildWithTagNameIterator ("PRESET"))
    {
        UserCurvePreset preset;
        preset.name = presetXml->getStringAttribute ("name");

        for (auto* pointXml : presetXml->getChildWithTagNameIterator ("POINT"))
            preset.points.push_back (
                { readNumber (*pointXml, "t"), readNumber (*pointXml, "v"), readNumber (*pointXml, "curvature") });

        // Nameless or pointless presets are dropped; duplicate names are kept.
        if (preset.name.isNotEmpty() && ! preset.points.empty())
            result.push_back (std::move (preset));
    }

    return result;
}

std::unique_ptr<juce::XmlElement> UserCurvePresetStore::presetsToXml (const std::vector<UserCurvePreset>& list)
{
    auto xml = std::make_unique<juce::XmlElement> ("USER_CURVE_PRESETS");

    for (const auto& preset : list)
    {
        auto* presetXml = xml->createNewChildElement ("PRESET");
        presetXml->setAttribute ("name", preset.name);

        for (const auto& p : preset.points)
        {
            auto* pointXml = presetXml->createNewChildElement ("POINT");
            // The float is widened because the attribute setter takes a double.
            pointXml->setAttribute ("t", (double)p.position);
            pointXml->setAttribute ("v", (double)p.value);
            pointXml->setAttribute ("curvature", (double)p.curvature);
        }
    }

    return xml;
}

void UserCurvePresetStore::loadPresets()
{
    // Cleared first, so without a settings file the list is empty, not stale.
    presets.clear();

    if (settings == nullptr)
        return;

    settings->refresh();
    // A null parse result gives an empty list through presetsFromXml.
    presets = presetsFromXml (parseUntrustedXml (settings->getValue (settingsKey)).get());
}

int UserCurvePresetStore::findMatchingPreset (const std::vector<CurvePoint>& points) const
{
    // The first match wins, in list order.
    for (size_t i = 0; i < presets.size(); ++i)
        if (curvePointsMatch (presets[i].points, points))
            return (int)i;

    return -1;
}

bool UserCurvePresetStore::change (const std::function<bool (std::vector<UserCurvePreset>&)>& edit)
{
    // Without a file the edit works on the in-memory list directly.
    if (settings == nullptr)
        return edit (presets);

    auto changed = false;
    settings->updateXmlEntry (
        settingsKey,
        [&] (std::unique_ptr<juce::XmlElement> inFile) -> std::unique_ptr<juce::XmlElement>
        {
            auto list = presetsFromXml (inFile.get());
            changed = edit (list);
            // presets takes the freshly read list even when edit changes nothing, so this store
            // then shows what other instances saved.
            presets = std::move (list);

            // Unchanged: the entry stays as the file holds it.
            return changed ? presetsToXml (presets) : std::move (inFile);
        },
        // A user's save is not dropped because another process was slow to let go.
        SettingsFile::IfLockIsBusy::writeWithoutIt);
    return changed;
}

int UserCurvePresetStore::findShown (const std::vector<UserCurvePreset>& list, const UserCurvePreset& shown)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == shown.name && curvePointsMatch (list[i].points, shown.points))
            return (int)i;

    return -1;
}

int UserCurvePresetStore::addOrReplacePreset (const juce::String& name, const std::vector<CurvePoint>& points)
{
    auto index = -1;
    change (
        [&] (std::vector<UserCurvePreset>& list)
        {
            for (size_t i = 0; i < list.size(); ++i)
            {
                // Saving "soft" over a stored "Soft" keeps the name "Soft" and replaces only its
                // points.
                if (list[i].name.equalsIgnoreCase (name))
                {
                    list[i].points = points;
                    index = (int)i;
                    return true;
                }
            }

            list.push_back ({ name, points });
            index = (int)list.size() - 1;
            return true;
        });
    return index;
}

bool UserCurvePresetStore::changeShown (int index,
                                        const std::function<void (std::vector<UserCurvePreset>&, size_t)>& edit)
{
    // The index is checked against this store's copy, which may be older than the file.
    if (index < 0 || index >= (int)presets.size())
        return false;

    // The preset the user saw at index, looked up again in what the file holds now.
    const auto shown = presets[(size_t)index];
    return change (
        [&] (std::vector<UserCurvePreset>& list)
        {
            // If another instance renamed, changed or removed that preset meanwhile, it is not
            // found, edit does not run, and nothing is written.
            const auto i = findShown (list, shown);

            if (i >= 0)
                edit (list, (size_t)i);

            return i >= 0;
        });
}

bool UserCurvePresetStore::renamePreset (int index, const juce::String& newName)
{
    return changeShown (index, [&] (std::vector<UserCurvePreset>& list, size_t i) { list[i].name = newName; });
}

bool UserCurvePresetStore::removePreset (int index)
{
    // The index is cast to a signed type for the iterator arithmetic.
    return changeShown (index,
                        [] (std::vector<UserCurvePreset>& list, size_t i) { list.erase (list.begin() + (long)i); });
}
} // namespace vellicor
