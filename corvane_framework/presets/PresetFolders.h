#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
/** Where a product keeps its presets and the favourites list. On Linux the system-wide
    application-data folder (/opt) is not writable by users, so the preset tree lives in the user's
    data folder ($XDG_DATA_HOME, default ~/.local/share) and the favourites file in the user's
    configuration folder ($XDG_CONFIG_HOME, default ~/.config). */
struct PresetFolders
{
    /** The preset root: "Corvane Audio/presets/<productName>" below the data folder. */
    juce::File presetRoot;
    /** "Corvane Audio/PresetFavourites.xml" below the configuration folder. */
    juce::File favouritesFile;

    /** The standard folders of the current user; creates nothing. */
    static PresetFolders standard (const juce::String& productName);
    /** The same layout below one base folder (tests, portable set-ups): base/data/..., base/config/... */
    static PresetFolders below (const juce::File& base, const juce::String& productName);

    static constexpr const char* makerFolder = "Corvane Audio";
    static constexpr const char* favouritesFileName = "PresetFavourites.xml";

private:
    static PresetFolders make (const juce::File& dataHome, const juce::File& configHome, const juce::String& productName);
};
} // namespace corvane
