/*
 * Carries one command line from parsing to the final report. Input, output, preset and settings
 * are checked in turn, and the first failure ends the run with an exit code and a message. A
 * single processor instance then receives the preset and the settings and renders either the input
 * file or the built-in demo. Loudness is metered on both sides, and the audio file is written
 * after the whole render has succeeded.
 */
#include "RenderCommand.h"
#include "ArgumentParser.h"
#include "DemoSignal.h"
#include "LoudnessMeter.h"
#include "OfflineRenderer.h"
#include "PresetActions.h"
#include "ProgressBar.h"
#include "RenderReport.h"
#include "SafeWavWriter.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/stat.h>

namespace plumora::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

/** Same path, or two names (links) of one file. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // stat follows symbolic links, and hard links share a device and inode, so both kinds are
    // caught. If either path does not exist, as with a new output file, the two count as
    // different.
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

RenderCommand::Outcome failed (int code, const juce::String& why) { return { code, {}, why }; }

// The plain file checks come first because the format manager returns the same null reader for a
// missing, locked or unsupported file, and the user should learn which it was.
juce::Result openInput (const juce::File& file, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (! file.exists())
        return juce::Result::fail ("cannot read " + quoted (file) + ": no such file");
    if (file.isDirectory())
        return juce::Result::fail ("cannot read " + quoted (file) + ": it is a folder");
    // This stream is temporary: it tests read permission and closes again at once.
    if (! juce::FileInputStream (file).openedOk())
        return juce::Result::fail ("cannot read " + quoted (file) + ": permission denied");

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    reader.reset (formats.createReaderFor (file));
    if (reader == nullptr)
        return juce::Result::fail ("cannot read " + quoted (file) + ": not a readable WAV, AIFF or FLAC file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail ("cannot read " + quoted (file) + ": it has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo are supported");
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0)
        return juce::Result::fail ("cannot read " + quoted (file) + ": unsupported sample rate " + juce::String (reader->sampleRate) + " Hz");
    return juce::Result::ok();
}
} // namespace

RenderCommand::RenderCommand (ProcessorFactory factory) : makeProcessor (std::move (factory)) {}

RenderCommand::Outcome RenderCommand::run (const juce::StringArray& args, const juce::File& workingDirectory, std::FILE* progressStream) const
{
    RenderOptions options;
    if (auto parsed = ArgumentParser::parse (args, workingDirectory, options); parsed.failed())
        return failed (usageError, parsed.getErrorMessage());
    if (options.showHelp)
        return { success, ArgumentParser::getUsage(), {} };

    // Listing ends the run before the input and output are looked at, so those options have no
    // effect alongside it.
    if (options.listPresets)
    {
        const auto processor = makeProcessor();
        auto* withPresets = dynamic_cast<corvane::CorvanePluginProcessor*> (processor.get());
        if (withPresets == nullptr)
            return failed (usageError, "this processor has no presets");
        return { success, PresetActions::list (*withPresets), {} };
    }

    // Everything that can be checked is checked before any audio is processed.
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (options.input)
        if (auto opened = openInput (*options.input, reader); opened.failed())
            return failed (failure, opened.getErrorMessage());

    // Stays empty when no output is named; the run then renders and reports without writing audio.
    std::optional<SafeWavWriter> writer;
    if (options.output)
    {
        // Compared by file identity as well as path, since an output that is a link to the input
        // would pass a test on names alone.
        if (options.input && isSameFile (*options.input, *options.output))
            return failed (usageError, "the output " + quoted (*options.output) + " is the input file; it is never overwritten");
        writer.emplace (*options.output, options.floatOutput);
        // Asked now so that an unwritable destination is reported before a long render and not
        // after it.
        if (auto writable = writer->checkWritable(); writable.failed())
            return failed (failure, writable.getErrorMessage());
    }

    auto processor = makeProcessor();
    auto* withPresets = dynamic_cast<corvane::CorvanePluginProcessor*> (processor.get());
    if ((options.preset || options.savePresetName) && withPresets == nullptr)
        return failed (usageError, "this processor has no presets");
    juce::String presetLines;
    // The preset goes in before the settings are applied, so individual settings override what it
    // loaded.
    if (options.preset)
    {
        if (auto loaded = PresetActions::load (*withPresets, *options.preset, workingDirectory); loaded.failed())
            return failed (failure, loaded.getErrorMessage());
        const auto& current = withPresets->getPresetManager().getCurrentPreset();
        presetLines << "Preset: " << current.name.toString() << " (" << current.category.toString() << ")\n";
    }

    std::vector<ParameterAssignment> assignments;
    // Each setting is resolved before the first is applied, so a mistake in the second does not
    // leave the first in force. They are applied in this order, so if an id is repeated the last
    // value wins.
    for (const auto& setting : options.settings)
    {
        ParameterAssignment assignment;
        if (auto resolved = ParameterAssignment::resolve (*processor, setting.id, setting.value, assignment); resolved.failed())
            return failed (usageError, resolved.getErrorMessage());
        assignments.push_back (assignment);
    }

    if (options.savePresetName)
    {
        juce::File saved;
        if (auto r = PresetActions::save (*withPresets, *options.savePresetName, assignments, saved); r.failed())
            return failed (failure, r.getErrorMessage());
        presetLines << "Saved preset: " << saved.getFullPathName() << "\n";
        // With neither an input nor an output, saving was the whole job and the demo is not
        // rendered. Otherwise the run continues, and the renderer applies the same assignments
        // again, which sets the same values.
        if (! options.input && ! options.output)
            return { success, presetLines, {} };
    }

    juce::AudioBuffer<float> demo;
    // Declared after the reader and the demo buffer because it borrows one of them: the false
    // passed to either source below means it neither owns the reader nor copies the buffer.
    // Destruction runs in reverse, so the source goes first.
    std::unique_ptr<juce::PositionableAudioSource> source;
    RenderReport report;
    if (reader != nullptr)
    {
        report.sampleRate = reader->sampleRate;
        report.numChannels = (int) reader->numChannels;
        report.numSamples = reader->lengthInSamples;
        report.source = options.input->getFileName();
        source = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
    }
    else
    {
        demo = DemoSignal::synthesise();
        report.sampleRate = DemoSignal::defaultSampleRate;
        report.numChannels = demo.getNumChannels();
        report.numSamples = demo.getNumSamples();
        report.source = "built-in demo";
        source = std::make_unique<juce::MemoryAudioSource> (demo, false);
    }

    // Both are prepared before rendering so that an unsupported rate stops the run early.
    LoudnessMeter inputMeter, outputMeter;
    if (! inputMeter.prepare (report.numChannels, report.sampleRate) || ! outputMeter.prepare (report.numChannels, report.sampleRate))
        return failed (failure, "cannot measure loudness at " + juce::String (report.sampleRate) + " Hz");

    OfflineRenderer renderer;
    OfflineRenderer::Result rendered;
    {
        // The inner scope destroys the bar, and so erases it, as soon as rendering ends or fails.
        // The callbacks hold a reference to it, so the renderer must not run again after this
        // block. Ten seconds of audio, 480000 samples at 48000 Hz, is below the 30 second
        // threshold and gets no bar.
        ProgressBar progress (progressStream, ProgressBar::isWanted (progressStream, (double) report.numSamples / report.sampleRate));
        // The input is metered as it passes because the source is read once; the block is
        // processed in place right afterwards, which overwrites it.
        renderer.onInputBlock = [&] (const juce::AudioBuffer<float>& block, int n) { inputMeter.add (block, 0, n); };
        renderer.onProgress = [&] (double fraction) { progress.update (fraction); };
        if (auto r = renderer.render (*processor, *source, report.numChannels, report.numSamples, report.sampleRate,
                                      options.blockSize, assignments, rendered); r.failed())
            return failed (failure, r.getErrorMessage());
    }
    // The output is metered after the render, when the latency has been removed, so the padding at
    // the start does not count.
    outputMeter.add (rendered.output, 0, rendered.output.getNumSamples());

    if (writer)
    {
        if (auto written = writer->write (rendered.output, report.sampleRate); written.failed())
            return failed (failure, written.getErrorMessage());
        report.destination = options.output->getFileName();
    }

    report.input = inputMeter.getFigures();
    report.output = outputMeter.getFigures();
    // A peak over 0 dBFS is flagged for integer files, which cannot hold it. At +0.5 dBFS this is
    // true for an integer file and false for a float file or when nothing is written.
    report.clippedInFile = writer.has_value() && ! options.floatOutput && report.output.samplePeakDbfs > 0.0;
    report.latencySamples = rendered.latencySamples;
    report.processingSeconds = rendered.processingSeconds;
    return { success, presetLines + report.format(), {} };
}
} // namespace plumora::render
