#pragma once

#include "ParameterAssignment.h"
#include "corvane_framework/plugin/CorvanePluginProcessor.h"
#include <vector>

namespace plumora::render
{
/** The renderer's preset options, done through the processor's own preset manager: list the
    catalogue, load a preset before rendering, save the command line's settings as a user preset.
    Message thread; every failure is a one-line reason. */
struct PresetActions
{
    /** The catalogue in its order, one line per preset: category, name and file, tab-separated. */
    static juce::String list (corvane::CorvanePluginProcessor& processor);

    /** Loads `fileOrName`: a preset file (relative to `workingDirectory`), else a preset of the
        catalogue named "Name" or "Category/Name". The loaded preset becomes current; a file outside
        the preset root gets its folder's name as its category. */
    static juce::Result load (corvane::CorvanePluginProcessor& processor, const juce::String& fileOrName, const juce::File& workingDirectory);

    /** Applies the assignments, then saves the settings as the user preset `name`; `saved` is the file written. */
    static juce::Result save (corvane::CorvanePluginProcessor& processor, const juce::String& name,
                              const std::vector<ParameterAssignment>& assignments, juce::File& saved);
};
} // namespace plumora::render
