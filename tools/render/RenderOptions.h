#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace plumora::render
{
/** One `--set ID=VALUE` of the command line, as typed. */
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

/** What one run of plumora-render was asked to do. */
struct RenderOptions
{
    std::optional<juce::File> input;    // none: the built-in demo
    std::optional<juce::File> output;   // none: report only
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    bool floatOutput = false;           // 32-bit float WAV instead of 24-bit
    bool showHelp = false;
    std::optional<juce::String> preset;         // a preset file or catalogue name, loaded before the settings
    std::optional<juce::String> savePresetName; // save the settings as this user preset
    bool listPresets = false;

    static constexpr int minBlockSize = 1;
    static constexpr int maxBlockSize = 65536;
};
} // namespace plumora::render
