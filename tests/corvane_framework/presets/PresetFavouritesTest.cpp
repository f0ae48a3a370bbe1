/*
 * Checks a list of favourite presets kept as paths in a settings file: how toggling changes and
 * stores it, how odd file contents are read, and how it becomes sorted presets or browser
 * categories. The tests work on temporary files. A second object, or a list stored behind the
 * first one's back, shows what has reached the disk and what is read from it again.
 */
#include <gtest/gtest.h>
#include "PresetTestHost.h"
#include "corvane_framework/presets/PresetFavourites.h"
#include "support/TemporaryFolder.h"

using corvane::PresetFavourites;
using corvane::PresetManager;
using plumora::test::PresetTestHost;

namespace
{
juce::StringArray pathsOf (const juce::Array<PresetManager::Preset>& presets, const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& p : presets)
        paths.add (p.file.getRelativePathFrom (root));
    return paths;
}

void storeList (const juce::File& file, const juce::String& list)
{
    // Uses the options of the class under test so that it can read the result. A failed ASSERT
    // ends just this helper, and the calling test carries on.
    juce::PropertiesFile props (file, PresetFavourites::makeOptions());
    props.setValue (PresetFavourites::pathsKey, list);
    ASSERT_TRUE (props.saveIfNeeded());
}
} // namespace

TEST (PresetFavourites, ToggleAddsRemovesAndSavesAtOnce)
{
    plumora::test::TemporaryFolder temp;
    const auto file = temp.getChildFile ("config/Corvane Audio/PresetFavourites.xml");
    const auto preset = temp.getChildFile ("presets/User/Warm.crv");
    {
        PresetFavourites favourites (file);
        EXPECT_TRUE (favourites.getPaths().isEmpty()) << "a missing file is an empty list";
        EXPECT_TRUE (favourites.toggle (preset));
        EXPECT_TRUE (file.existsAsFile()) << "the first star creates the file";
        EXPECT_FALSE (favourites.toggle ({})) << "a preset without a file is never a favourite";
    }
    // The first object is gone, so whatever this one holds was read from disk.
    PresetFavourites again (file);
    EXPECT_EQ (again.getPaths(), juce::StringArray { preset.getFullPathName() });
    EXPECT_TRUE (again.isFavourite (preset));

    // The object still remembers one entry while the file now has two. Dropping a single one would
    // leave the preset a favourite.
    storeList (file, preset.getFullPathName() + "\n" + preset.getFullPathName()); // listed twice
    EXPECT_FALSE (again.toggle (preset)) << "toggling reloads first and removes every occurrence";
    EXPECT_TRUE (again.getPaths().isEmpty());
    again.toggle (preset);
    again.remove (preset);
    EXPECT_FALSE (PresetFavourites (file).isFavourite (preset)) << "a deleted preset leaves the list";
}

TEST (PresetFavourites, BlankLinesAreDroppedAndAnUnreadableFileKeepsTheList)
{
    plumora::test::TemporaryFolder temp;
    const auto file = temp.getChildFile ("PresetFavourites.xml");
    // Lines of spaces or tabs count as blank, and the "\r" before a newline does not end up in the
    // path.
    storeList (file, "\n/a/One.crv\n   \n\t\n/b/Two.crv\r\n\n");
    PresetFavourites favourites (file);
    EXPECT_EQ (favourites.getPaths(), (juce::StringArray { "/a/One.crv", "/b/Two.crv" }));

    // The tag is never closed, so the XML cannot be parsed. Taking that for an empty list would
    // lose the favourites held in memory.
    file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"favouritePresetPaths\""); // cut short
    favourites.reload();
    EXPECT_EQ (favourites.getPaths(), (juce::StringArray { "/a/One.crv", "/b/Two.crv" }));
}

TEST (PresetFavourites, FavouritesAreOrderedByNameIgnoringCaseThenByPath)
{
    plumora::test::TemporaryFolder temp;
    const auto root = temp.getChildFile ("presets");
    for (const char* path : { "User/pad.crv", "Factory/Pad.crv", "Factory/Bass.crv", "Mastering/air.crv", "User/Not.crv" })
    {
        PresetTestHost writer (root);
        ASSERT_TRUE (writer.presets->savePreset (root.getChildFile (path)));
    }
    PresetTestHost host (root);
    PresetFavourites favourites (temp.getChildFile ("fav.xml"));
    for (const char* path : { "User/pad.crv", "Factory/Pad.crv", "Factory/Bass.crv", "Mastering/air.crv", "Gone/Ghost.crv" })
        favourites.toggle (root.getChildFile (path));

    // Ignoring case, air comes before Bass and Bass before the two Pads, which tie and are split
    // by path, Factory before User. Not.crv exists but is not starred and Ghost.crv is starred but
    // has no file, so neither appears.
    EXPECT_EQ (pathsOf (favourites.getFavouritePresets (*host.presets), root),
               (juce::StringArray { "Mastering/air.crv", "Factory/Bass.crv", "Factory/Pad.crv", "User/pad.crv" }));
    EXPECT_TRUE (favourites.isFavourite (root.getChildFile ("Gone/Ghost.crv"))) << "a vanished favourite stays listed";
}

TEST (PresetFavourites, BrowserCategoriesPutFavoritesFirst)
{
    // A folder that is itself called Favorites does not add a second entry.
    EXPECT_EQ (PresetFavourites::makeBrowserCategories ({ "Mastering", "User", "Favorites", "Factory", "Broadcast" }),
               (juce::StringArray { "Favorites", "Factory", "User", "Broadcast", "Mastering" }));
    // Factory and User are moved forward when present but are not added to an empty list.
    EXPECT_EQ (PresetFavourites::makeBrowserCategories ({}), juce::StringArray { "Favorites" });
}
