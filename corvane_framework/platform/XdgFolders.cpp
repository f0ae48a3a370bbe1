/*
 * Resolves the base folders from the environment on each call, so nothing is cached; an unset or
 * relative variable fails the leading slash test and leads to the home folder default.
 */
#include "XdgFolders.h"

namespace corvane
{
namespace
{
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (value.startsWithChar ('/'))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}
} // namespace

juce::File XdgFolders::dataHome() { return xdgFolder ("XDG_DATA_HOME", ".local/share"); }
juce::File XdgFolders::configHome() { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }
} // namespace corvane
