#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace plumora::render
{
/** The whole plumora-render program short of main(): reads the command line, checks every input
    before any work, renders (several files at once on worker threads), writes and reports. Every
    failure is one line and leaves files untouched; in a batch a bad file fails alone. */
class RenderCommand
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    static constexpr int success = 0;
    static constexpr int failure = 1;       // a file could not be read or written (in a batch: at least one)
    static constexpr int usageError = 2;    // the command line asked for something impossible; nothing was rendered
    static constexpr int targetMissed = 3;  // --target-lufs could not be met (in a batch: for at least one file, none failed); nothing written for it

    struct Outcome
    {
        int exitCode = success;
        juce::String report;                // for stdout: the report, or the usage text
        juce::String error;                 // for stderr: one line without the program name, empty on success
    };

    /** `makeProcessor` creates the processor each render goes through; it is called on the thread
        that calls run, and the processor is then rendered on a worker thread. */
    explicit RenderCommand (ProcessorFactory makeProcessor);

    /** Runs with `args` (without the program name); relative paths are taken from `workingDirectory`.
        Progress goes to `progressStream`: a bar when it is a terminal and the audio is long, else a
        line per finished file of a batch. Message thread. */
    Outcome run (const juce::StringArray& args, const juce::File& workingDirectory, std::FILE* progressStream) const;

private:
    ProcessorFactory makeProcessor;
};
} // namespace plumora::render
