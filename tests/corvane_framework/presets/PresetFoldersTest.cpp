/*
 * Checks that the preset root and the favourites file follow XDG_DATA_HOME and XDG_CONFIG_HOME
 * when these hold absolute paths, and otherwise fall back to folders in the user's home. Each case
 * sets both variables, asks for the folders and puts the environment back before the next.
 */
#include <gtest/gtest.h>
#include "corvane_framework/presets/PresetFolders.h"
#include <cstdlib>

using corvane::PresetFolders;

namespace
{
/** Sets an environment variable for the life of the object, then restores it. */
struct ScopedVariable
{
    ScopedVariable (const char* n, const char* value) : name (n)
    {
        // Copied before the change below, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv (n))
            previous = old;
        value != nullptr ? ::setenv (n, value, 1) : ::unsetenv (n);
    }
    ~ScopedVariable() { previous.has_value() ? ::setenv (name, previous->c_str(), 1) : ::unsetenv (name); }

    const char* name;
    // Empty means the variable was unset. That differs from being set to "", so the destructor has
    // to unset it again.
    std::optional<std::string> previous;
};
} // namespace

TEST (PresetFolders, FollowTheUsersDataAndConfigurationFolders)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case { const char* data; const char* config; juce::File expectedRoot, expectedFavourites; const char* why; };
    // In the last case "~/cfg" is not expanded: it does not start with a slash and so counts as
    // relative.
    const Case cases[] = {
        { "/srv/d", "/srv/c", juce::File ("/srv/d/Corvane Audio/presets/Plumora"), juce::File ("/srv/c/Corvane Audio/PresetFavourites.xml"), "absolute variables" },
        { nullptr, nullptr, home.getChildFile (".local/share/Corvane Audio/presets/Plumora"), home.getChildFile (".config/Corvane Audio/PresetFavourites.xml"), "unset: the defaults" },
        { "", "", home.getChildFile (".local/share/Corvane Audio/presets/Plumora"), home.getChildFile (".config/Corvane Audio/PresetFavourites.xml"), "empty: the defaults" },
        { "rel/data", "~/cfg", home.getChildFile (".local/share/Corvane Audio/presets/Plumora"), home.getChildFile (".config/Corvane Audio/PresetFavourites.xml"), "relative paths are ignored" },
    };
    for (const auto& c : cases)
    {
        const ScopedVariable data ("XDG_DATA_HOME", c.data), config ("XDG_CONFIG_HOME", c.config);
        const auto folders = PresetFolders::standard ("Plumora");
        EXPECT_EQ (folders.presetRoot, c.expectedRoot) << c.why;
        EXPECT_EQ (folders.favouritesFile, c.expectedFavourites) << c.why;
    }
}
