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
    std::vector<juce::File> inputs;     // none: the built-in demo
    std::optional<juce::File> output;   // none: report only
    bool outputIsFolder = false;        // -o names a folder: each output is named after its input
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    int bitsPerSample = 24;             // 16, 24 or 32 (float)
    int jobs = 0;                       // files rendered at once; 0: one per core
    bool showHelp = false;
    std::optional<juce::String> preset;         // a preset file or catalogue name, loaded before the settings
    std::optional<juce::String> savePresetName; // save the settings as this user preset
    bool listPresets = false;
    std::optional<double> targetLufs;           // find the input gain that gives this integrated output loudness
    bool album = false;                         // one input gain for all inputs, measured as one programme
    std::optional<juce::File> reportFile;       // the summary as CSV, or JSON when it ends in .json

    static constexpr int minBlockSize = 1;
    static constexpr int maxBlockSize = 65536;
    static constexpr int maxJobs = 256;
    // Integrated loudness gates out everything below -70 LUFS; nothing is mastered above 0 LUFS.
    static constexpr double minTargetLufs = -70.0;
    static constexpr double maxTargetLufs = 0.0;
};
} // namespace plumora::render
