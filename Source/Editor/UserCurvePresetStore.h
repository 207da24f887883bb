#pragma once

#include "Engine/LaneCurve.h"
#include "Rack/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace vellicor
{
/** A curve shape the user saved, with its points as stored (not necessarily sorted or limited). */
struct UserCurvePreset
{
    juce::String name;
    std::vector<CurvePoint> points;
};

/** The user's curve presets, kept in the shared settings file under "userCurvePresets".

    Every instance in every process shares that entry, so each change starts from what the file holds now,
    not from what this store read earlier, and writes only this entry: presets that another instance saved
    meanwhile are kept, and show here after the change. Without a settings file the presets live only in
    this store. Message thread only. */
class UserCurvePresetStore
{
public:
    static constexpr auto settingsKey = "userCurvePresets";

    /** settings may be null; it is borrowed and must outlive the store. */
    explicit UserCurvePresetStore (SettingsFile* settings);

    /** Reads the presets that the settings file holds now. */
    void loadPresets();

    const std::vector<UserCurvePreset>& getPresets() const noexcept { return presets; }

    /** The first preset whose points match (see curvePointsMatch), or -1. */
    int findMatchingPreset (const std::vector<CurvePoint>& points) const;

    /** Replaces the points of the first preset whose name equals name ignoring case (its stored name
        stays), or appends a new preset. Returns its index. */
    int addOrReplacePreset (const juce::String& name, const std::vector<CurvePoint>& points);

    /** Renames or removes the preset shown at index, when it is still in the file; false when not. */
    bool renamePreset (int index, const juce::String& newName);
    bool removePreset (int index);

    /** The presets in an entry's XML: PRESET children with a name and at least one POINT; numbers that
        are missing, not numbers or not finite read as 0. */
    static std::vector<UserCurvePreset> presetsFromXml (const juce::XmlElement* xml);
    static std::unique_ptr<juce::XmlElement> presetsToXml (const std::vector<UserCurvePreset>& presets);

private:
    /** Re-reads the file's presets, lets edit change them and writes them back (edit returns false to
        write nothing). */
    bool change (const std::function<bool (std::vector<UserCurvePreset>&)>& edit);
    /** Finds the preset shown at index in what the file holds now and lets edit change it there. */
    bool changeShown (int index, const std::function<void (std::vector<UserCurvePreset>&, size_t)>& edit);
    /** The first preset in list with shown's name and points, or -1. */
    static int findShown (const std::vector<UserCurvePreset>& list, const UserCurvePreset& shown);

    SettingsFile* settings;
    std::vector<UserCurvePreset> presets;

    JUCE_DECLARE_NON_COPYABLE (UserCurvePresetStore)
};
} // namespace vellicor
