/*
 * Keeps the favourites as a list of paths in memory and in a properties file. The methods that
 * change the list first reload it, then edit it and store it, while isFavourite only looks at the
 * list in memory. Paths pass through toStoredPath before they are compared or saved, so both sides
 * have the same form.
 */
#include "PresetFavourites.h"

namespace corvane
{
const juce::Identifier PresetFavourites::FavouritesCat { "Favorites" };
const juce::String PresetFavourites::pathsKey { "favouritePresetPaths" };

PresetFavourites::PresetFavourites (const juce::File& file) : properties (file, makeOptions())
{
    reload();
}

juce::PropertiesFile::Options PresetFavourites::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "PresetFavourites";
    options.filenameSuffix = "xml";
    options.folderName = "Corvane Audio";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns the timed save off, which is why store calls saveIfNeeded itself.
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::String PresetFavourites::toStoredPath (const juce::File& presetFile)
{
    return presetFile.getFullPathName().replaceCharacter ('\\', '/');
}

void PresetFavourites::reload()
{
    const auto file = properties.getFile();
    // Only a file that exists and fails to load ends here, with the list untouched. Without a file
    // the values already held by properties are used.
    if (file != juce::File() && file.existsAsFile() && ! properties.reload())
        return;

    juce::StringArray lines;
    lines.addLines (properties.getValue (pathsKey));
    // Runs backwards so that a removal does not shift the lines still to be visited.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove (i);
    favouritePaths = lines;
}

void PresetFavourites::store()
{
    properties.setValue (pathsKey, favouritePaths.joinIntoString ("\n"));
    properties.saveIfNeeded();
}

bool PresetFavourites::toggle (const juce::File& presetFile)
{
    const auto path = toStoredPath (presetFile);
    if (path.isEmpty())
        return false;

    // Picks up what another instance has saved since the last read; storing the older list would
    // overwrite it.
    reload();
    const bool wasFavourite = favouritePaths.contains (path);
    if (wasFavourite)
        favouritePaths.removeString (path);
    else
        favouritePaths.add (path);
    store();
    return ! wasFavourite;
}

void PresetFavourites::remove (const juce::File& presetFile)
{
    const auto path = toStoredPath (presetFile);
    if (path.isEmpty())
        return;
    reload();
    // Nothing to remove, so the file is not written.
    if (! favouritePaths.contains (path))
        return;
    favouritePaths.removeString (path);
    store();
}

bool PresetFavourites::isFavourite (const juce::File& presetFile) const
{
    const auto path = toStoredPath (presetFile);
    return path.isNotEmpty() && favouritePaths.contains (path);
}

juce::Array<PresetManager::Preset> PresetFavourites::getFavouritePresets (const PresetManager& manager)
{
    // Reloading once here lets the loop call isFavourite without reading the file for each preset.
    reload();
    std::vector<PresetManager::Preset> found;
    for (const auto& category : manager.getCategories())
        for (const auto& preset : manager.getPresetsInCategory (category))
            if (isFavourite (preset.file))
                found.push_back (preset);

    std::sort (found.begin(), found.end(), [] (const PresetManager::Preset& a, const PresetManager::Preset& b)
    {
        const int byName = a.name.toString().compareIgnoreCase (b.name.toString());
        if (byName != 0)
            return byName < 0;
        // Two presets called "Bass" in different categories compare equal by name; the path gives
        // them a fixed order.
        return a.file.getFullPathName().compare (b.file.getFullPathName()) < 0;
    });
    return juce::Array<PresetManager::Preset> (found.data(), static_cast<int> (found.size()));
}

juce::StringArray PresetFavourites::makeBrowserCategories (const juce::StringArray& categories)
{
    std::vector<juce::String> sorted (categories.begin(), categories.end());
    std::stable_sort (sorted.begin(), sorted.end(), PresetManager::CustomComparator::before);

    juce::StringArray column { FavouritesCat.toString() };
    // The pseudo-category already stands first, and a real folder of that name would show up as a
    // second, identical entry.
    for (const auto& c : sorted)
        if (c != FavouritesCat.toString())
            column.add (c);
    return column;
}
} // namespace corvane
