/*
 * Checks how preset files on disk become an ordered list of categories and names, and how the
 * current preset moves through that list. Each test builds a Catalogue, which writes real preset
 * files into a temporary root and then starts a manager on it. Tests that change the disk
 * afterwards call rescanAndUpdate and deliver the posted messages before they look at the current
 * preset. A preset that cannot be found reads as "Default Preset/Default Preset" with an empty
 * file.
 */
#include <gtest/gtest.h>
#include "PresetTestHost.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

using corvane::PresetManager;
using plumora::test::PresetTestHost;
using Preset = PresetManager::Preset;

namespace
{
/** A preset root holding the given files (paths below the root); the manager is made afterwards. */
struct Catalogue
{
    explicit Catalogue (std::initializer_list<const char*> files)
    {
        for (const auto* path : files)
        {
            // Each file is saved by a short-lived host of its own, so the manager under test
            // starts with the files on disk and with nothing loaded from writing them.
            PresetTestHost writer (root.get());
            EXPECT_TRUE (writer.presets->savePreset (root.getChildFile (path))) << path;
        }
        host = std::make_unique<PresetTestHost> (root.get());
    }

    PresetManager& presets() { return *host->presets; }
    juce::File file (const char* path) const { return root.getChildFile (path); }

    // Keeps the manager's order and does not sort, so that the tests can check it.
    juce::StringArray namesIn (const char* category)
    {
        juce::StringArray names;
        for (const auto& p : presets().getPresetsInCategory (category))
            names.add (p.name.toString());
        return names;
    }

    /** The current preset as "Category/Name". */
    juce::String current() { return presets().getCurrentPreset().category.toString() + "/" + presets().getCurrentPreset().name.toString(); }

    // Declared before the host, so the folder object outlives the manager that works in it.
    plumora::test::TemporaryFolder root;
    // A pointer, because the host can be made only once the constructor has written the files.
    std::unique_ptr<PresetTestHost> host;
};
} // namespace

// Factory and User come first although Broadcast sorts before both; the other categories follow by
// name. Within Factory, "Kick" precedes "a" because capitals have lower code points, and its
// subfolder Drums plays no part.
TEST (PresetCatalogue, CategoriesAndPresetsAreInTheirOrders)
{
    Catalogue c { "Factory/B.crv", "Factory/a.crv", "Factory/Default Preset.crv", "User/Zed.crv", "Mastering/Loud.crv",
                  "Broadcast/Safe.crv", "Factory/Drums/Kick.crv", "Loose.crv" };
    EXPECT_EQ (c.presets().getCategories(), (juce::StringArray { "Factory", "User", "Broadcast", "Mastering" }));
    EXPECT_EQ (c.namesIn ("Factory"), (juce::StringArray { "Default Preset", "B", "Kick", "a" })) << "code-point order, the default first";
    EXPECT_EQ (c.namesIn ("User"), (juce::StringArray { "Loose", "Zed" })) << "files in the root are user presets";
    EXPECT_TRUE (c.presets().getPresetsInCategory ("Nothing").isEmpty());
}

// The first folder below the root decides and deeper ones are ignored; a file directly in the root
// counts as User. The catalogue is empty, so the answer comes from the path and the files need not
// exist.
TEST (PresetCatalogue, CategoryOfALocation)
{
    Catalogue c {};
    struct Case { const char* path; const char* category; };
    const Case cases[] = { { "Factory/Kick.crv", "Factory" },
                           { "Factory/Drums/Kick.crv", "Factory" },
                           { "Factory/Drums/Deep/Deeper/Kick.crv", "Factory" },
                           { "User/Mine.crv", "User" },
                           { "Mine.crv", "User" },
                           { "Mastering/Loud.crv", "Mastering" } };
    for (const auto& k : cases)
        EXPECT_EQ (c.presets().getCatFromLocation (c.file (k.path)).toString(), k.category) << k.path;

    const auto upperCaseRoot = juce::File (c.root.get().getFullPathName().toUpperCase());
    EXPECT_EQ (c.presets().getCatFromLocation (upperCaseRoot.getChildFile ("Mastering/Loud.crv")).toString(), "Mastering")
        << "the root is compared ignoring case";
}

// Both files belong to Factory, since subfolders do not form categories, so their names clash.
// Which of the two is kept is not checked.
TEST (PresetCatalogue, ASecondFileOfTheSameNameInACategoryIsNotListed)
{
    Catalogue c { "Factory/Drums/Kick.crv", "Factory/Synths/Kick.crv" };
    EXPECT_EQ (c.namesIn ("Factory"), juce::StringArray { "Kick" });
}

TEST (PresetCatalogue, StepsWrapAcrossCategoriesInCatalogueOrder)
{
    Catalogue c { "Factory/B.crv", "Factory/a.crv", "User/Zed.crv", "Mastering/Loud.crv" };
    auto& p = c.presets();

    p.incrementPreset (true);
    EXPECT_EQ (c.current(), "Factory/B") << "from no preset, forward loads the first";
    // Continues from Factory/B, which the first step loaded. The fourth step here passes the end
    // of the list and comes round to Factory/B again.
    const char* forward[] = { "Factory/a", "User/Zed", "Mastering/Loud", "Factory/B" };
    for (const auto* expected : forward)
    {
        p.incrementPreset (true);
        EXPECT_EQ (c.current(), expected);
    }
    p.incrementPreset (false);
    EXPECT_EQ (c.current(), "Mastering/Loud") << "back from the first loads the last";

    // Clears the current preset, so the next step back has no position to start from.
    p.setCurrentPreset ({}, PresetManager::Invalid.toString());
    p.incrementPreset (false);
    EXPECT_EQ (c.current(), "Mastering/Loud") << "from no preset, back loads the last";
}

TEST (PresetCatalogue, SteppingAnEmptyCatalogueDoesNothing)
{
    Catalogue c {};
    // A value that differs from a fresh host's shows whether stepping loaded or reset anything: it
    // must still be 3 afterwards.
    c.host->set (PresetTestIDs::push, 3.0f);
    c.presets().incrementPreset (true);
    EXPECT_EQ (c.current(), "Default Preset/Default Preset");
    EXPECT_FLOAT_EQ (c.host->get (PresetTestIDs::push), 3.0f);
}

TEST (PresetCatalogue, RefreshDropsVanishedPresetsAndEmptyCategoriesButNotUser)
{
    Catalogue c { "Mastering/Loud.crv", "User/Zed.crv", "Factory/Loud.crv" };
    auto& p = c.presets();
    ASSERT_TRUE (p.loadPreset ({ c.file ("Mastering/Loud.crv"), "Mastering" }));
    ASSERT_TRUE (plumora::test::deliverPostedMessages());

    c.file ("Mastering/Loud.crv").deleteFile();
    c.file ("User/Zed.crv").deleteFile();
    // An empty file is enough to be listed, since listing does not depend on the content. It lies
    // in the root and so appears under User.
    c.file ("Newcomer.crv").create(); // appears on disk while running
    p.rescanAndUpdate();
    EXPECT_EQ (p.getCategories(), (juce::StringArray { "Factory", "User" }));
    EXPECT_EQ (c.namesIn ("User"), juce::StringArray { "Newcomer" });

    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_EQ (c.current(), "Factory/Loud") << "the vanished current preset falls back to its name elsewhere";

    // Now no preset called Loud is left. User/Newcomer still exists but is not taken as a
    // substitute, because the fallback goes by name.
    c.file ("Factory/Loud.crv").deleteFile();
    p.rescanAndUpdate();
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_EQ (c.current(), "Default Preset/Default Preset") << "then to the invalid preset";
    EXPECT_EQ (p.getCurrentPreset().file, juce::File());
}

// An exact match of category and name wins. Failing that, the same name in another category is
// taken: "Loud" in "Elsewhere" finds Factory/Loud, which comes before Mastering/Loud in catalogue
// order. An unknown name gives the invalid preset.
TEST (PresetCatalogue, MatchingIsByCategoryAndNameNeverByFile)
{
    Catalogue c { "Factory/Loud.crv", "Mastering/Loud.crv" };
    struct Case { const char* name; const char* category; const char* expectedFile; };
    const Case cases[] = { { "Loud", "Mastering", "Mastering/Loud.crv" },
                           { "Loud", "Elsewhere", "Factory/Loud.crv" },
                           { "Quiet", "Factory", "" } };
    for (const auto& k : cases)
    {
        // The path points into a folder "Old" that the catalogue does not have, so a match can
        // come only from the file's name and the category.
        const Preset remembered { c.file ("Old").getChildFile (juce::String (k.name) + ".crv"), juce::Identifier (k.category) };
        const auto found = c.presets().findMatchingPreset (remembered);
        // An empty expected path must become an empty File, because looking it up below the root
        // would name the root folder itself.
        EXPECT_EQ (found.file, juce::String (k.expectedFile).isEmpty() ? juce::File() : c.file (k.expectedFile)) << k.name << " in " << k.category;
    }
    EXPECT_EQ (c.presets().findMatchingPreset ({ c.file ("x/Quiet.crv"), "Factory" }).category.toString(), "Default Preset");
}

// Three things must hold together: the category says User, the file exists, and it lies in the
// root or somewhere below the User folder. The refused cases each break at least one of them.
TEST (PresetCatalogue, UserPresets)
{
    Catalogue c { "User/Mine.crv", "Loose.crv", "Factory/Theirs.crv", "User/Deep/Inner.crv" };
    struct Case { Preset preset; bool expected; const char* why; };
    const Case cases[] = {
        { { c.file ("User/Mine.crv"), "User" }, true, "a file in the User folder" },
        { { c.file ("Loose.crv"), "User" }, true, "a file directly in the root" },
        { { c.file ("User/Deep/Inner.crv"), "User" }, true, "a file deeper in the User folder" },
        { { c.file ("Factory/Theirs.crv"), "Factory" }, false, "another category" },
        { { c.file ("Factory/Theirs.crv"), "User" }, false, "claims User but lies in Factory" },
        { { c.file ("User/Unsaved.crv"), "User" }, false, "no such file" },
        { {}, false, "the invalid preset" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (c.presets().isUserPreset (k.preset), k.expected) << k.why;

    const juce::File upper (c.file ("User/Mine.crv").getFullPathName().toUpperCase());
    // The folder exists in the right place and is passed with the right category, so only its not
    // being a file can refuse it.
    c.file ("User").getChildFile ("Other").createDirectory();
    EXPECT_FALSE (c.presets().isUserPreset ({ c.file ("User/Other"), "User" })) << "a folder";
    EXPECT_FALSE (c.presets().isUserPreset ({ upper, "User" })) << "no such file on a case-sensitive disk";
}
