#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
/** The user's XDG base folders. A variable holding a relative path is ignored, as the XDG rules
    say, and the default below the home folder serves. Nothing is created. */
struct XdgFolders
{
    /** $XDG_DATA_HOME, default ~/.local/share. */
    static juce::File dataHome();
    /** $XDG_CONFIG_HOME, default ~/.config. */
    static juce::File configHome();
};
} // namespace corvane
