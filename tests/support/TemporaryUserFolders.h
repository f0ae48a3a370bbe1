#pragma once

#include "TemporaryFolder.h"

namespace plumora::test
{
/** Points the user's data and configuration folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME) at a fresh
    temporary folder for the life of the object, so a processor created with the standard folders
    never reads or writes the real presets or favourites; the folder goes with the object. */
class TemporaryUserFolders
{
public:
    TemporaryUserFolders();

    const juce::File& getBase() const noexcept { return base.get(); }

private:
    TemporaryFolder base;
    JUCE_DECLARE_NON_COPYABLE (TemporaryUserFolders)
};
} // namespace plumora::test
