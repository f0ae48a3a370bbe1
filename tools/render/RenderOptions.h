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
    std::optional<double> targetLufs;           // find the input gain that gives this integrated output loudness

    static constexpr int minBlockSize = 1;
    static constexpr int maxBlockSize = 65536;
    // Integrated loudness gates out everything below -70 LUFS; nothing is mastered above 0 LUFS.
    static constexpr double minTargetLufs = -70.0;
    static constexpr double maxTargetLufs = 0.0;
};
} // namespace plumora::render
