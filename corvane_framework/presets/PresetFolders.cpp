#include "PresetFolders.h"

namespace corvane
{
namespace
{
/** An XDG base folder: the variable when it holds an absolute path (relative ones are to be
    ignored), else the fallback below the home folder. */
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (value.startsWithChar ('/'))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}
} // namespace

PresetFolders PresetFolders::make (const juce::File& dataHome, const juce::File& configHome, const juce::String& productName)
{
    PresetFolders folders;
    folders.presetRoot = dataHome.getChildFile (makerFolder).getChildFile ("presets").getChildFile (productName);
    folders.favouritesFile = configHome.getChildFile (makerFolder).getChildFile (favouritesFileName);
    return folders;
}

PresetFolders PresetFolders::standard (const juce::String& productName)
{
    return make (xdgFolder ("XDG_DATA_HOME", ".local/share"), xdgFolder ("XDG_CONFIG_HOME", ".config"), productName);
}

PresetFolders PresetFolders::below (const juce::File& base, const juce::String& productName)
{
    return make (base.getChildFile ("data"), base.getChildFile ("config"), productName);
}
} // namespace corvane
