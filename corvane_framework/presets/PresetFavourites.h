#pragma once

#include "PresetManager.h"
#include <juce_data_structures/juce_data_structures.h>

namespace corvane
{
/** The favourite presets: full paths (with forward slashes) kept under "favouritePresetPaths" in a
    properties file, one per line, saved at once on every change. Also builds the browser's
    "Favorites" pseudo-category. Message thread. */
class PresetFavourites
{
public:
    /** The browser's pseudo-category of favourites: "Favorites". */
    static const juce::Identifier FavouritesCat;
    /** The key of the list in the properties file: "favouritePresetPaths". */
    static const juce::String pathsKey;

    /** Reads the list from file (usually PresetFolders::favouritesFile); a missing file is an empty list. */
    explicit PresetFavourites (const juce::File& file);

    /** The options of the properties file: "PresetFavourites", XML, saved only when asked. */
    static juce::PropertiesFile::Options makeOptions();
    /** The form a preset's path is stored in: the full path with backslashes made forward slashes. */
    static juce::String toStoredPath (const juce::File& presetFile);

    /** Re-reads the list; a file that exists but cannot be read keeps the list as it was. */
    void reload();
    /** Adds the preset to the list, or removes every occurrence of it, and saves; returns whether it
        is a favourite now. A preset without a file does nothing. */
    bool toggle (const juce::File& presetFile);
    /** Removes the preset from the list (a deleted preset) and saves. */
    void remove (const juce::File& presetFile);
    /** Whether the preset is in the list as last read. */
    bool isFavourite (const juce::File& presetFile) const;
    /** The list as last read: stored paths, no blank lines. */
    const juce::StringArray& getPaths() const noexcept { return favouritePaths; }

    /** Reloads, then the manager's presets whose paths are in the list, by name ignoring case and,
        for equal names, by full path. A favourite whose file is gone is not shown but stays listed. */
    juce::Array<PresetManager::Preset> getFavouritePresets (const PresetManager& manager);
    /** The browser's category column: "Favorites", then the given categories in catalogue order
        without any real category named "Favorites". */
    static juce::StringArray makeBrowserCategories (const juce::StringArray& categories);

private:
    void store();

    juce::PropertiesFile properties;
    juce::StringArray favouritePaths;

    JUCE_DECLARE_NON_COPYABLE (PresetFavourites)
};
} // namespace corvane
