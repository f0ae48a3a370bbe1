/*
 * Turns the arguments into JUCE strings, runs them through one RenderCommand that gets a factory
 * for processors, then sends the report to stdout, an error to stderr and the command's exit code
 * to the shell.
 */
#include "plugin/PluginProcessor.h"
#include "tools/render/RenderCommand.h"

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const plumora::render::RenderCommand command ([] { return std::make_unique<CorvaneAudioProcessor>(); });
    const auto outcome = command.run (args, juce::File::getCurrentWorkingDirectory(), stderr);

    std::fputs (outcome.report.toRawUTF8(), stdout);
    if (outcome.error.isNotEmpty())
        std::fprintf (stderr, "plumora-render: %s\n", outcome.error.toRawUTF8());
    return outcome.exitCode;
}
