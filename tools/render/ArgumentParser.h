#pragma once

#include "RenderOptions.h"

namespace plumora::render
{
/** Reads the command line of plumora-render (see getUsage). */
class ArgumentParser
{
public:
    /** Fills `options` from `args` (without the program name), relative paths against `workingDirectory`.
        On failure returns a one-line reason and leaves `options` unspecified. */
    static juce::Result parse (const juce::StringArray& args, const juce::File& workingDirectory, RenderOptions& options);

    /** The usage text printed by --help. */
    static juce::String getUsage();
};
} // namespace plumora::render
