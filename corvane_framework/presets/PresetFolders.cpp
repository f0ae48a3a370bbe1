/*
 * Builds the paths of a product's preset folder and of the favourites file. Both public factories
 * only choose the data and configuration folders and leave the layout to make, so it is the same
 * for each. The favourites path does not contain the product name, so products share one list.
 */
#include "PresetFolders.h"
#include "corvane_framework/platform/XdgFolders.h"

namespace corvane
{
PresetFolders PresetFolders::make (const juce::File& dataHome, const juce::File& configHome, const juce::String& productName)
{
    PresetFolders folders;
    folders.presetRoot = dataHome.getChildFile (makerFolder).getChildFile ("presets").getChildFile (productName);
    folders.favouritesFile = configHome.getChildFile (makerFolder).getChildFile (favouritesFileName);
    return folders;
}

PresetFolders PresetFolders::standard (const juce::String& productName)
{
    return make (XdgFolders::dataHome(), XdgFolders::configHome(), productName);
}

PresetFolders PresetFolders::below (const juce::File& base, const juce::String& productName)
{
    return make (base.getChildFile ("data"), base.getChildFile ("config"), productName);
}
} // namespace corvane
