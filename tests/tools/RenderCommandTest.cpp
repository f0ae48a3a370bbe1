/*
 * Runs the render command in-process with PassThroughProcessor behind it, so the expected output
 * is the input itself and a difference points at the command or the renderer. Tests that need
 * files write them to a temporary folder, pass that folder as the one relative paths start from,
 * and then check the exit code, the report or error text and the files left behind. One group
 * covers successful renders, their report and the clipping warning; another covers bad arguments
 * and a failing disk, where existing files must survive.
 */
#include "AudioFiles.h"
#include "PassThroughProcessor.h"
#include "support/TemporaryFolder.h"
#include "tools/render/RenderCommand.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using plumora::render::RenderCommand;

namespace
{
constexpr double sampleRate = 44100.0;
// Longer than the 256-sample block used below and no multiple of it (256 + 65), so the latency
// ends in the middle of the second block.
constexpr int latency = 321;

/** A fresh folder of its own (test programs run side by side), removed with everything in it. */
struct TempFolder
{
    // Must be declared before folder, which is initialised from it.
    plumora::test::TemporaryFolder owner;
    juce::File folder = owner.get();
    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }
    // Visible and hidden entries are counted separately and added, so a leftover temporary file
    // with a leading dot is noticed too. Only direct children count, not what lies inside
    // subfolders.
    int countFiles() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
                                    + folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"); }
};

/** One second of deterministic noise, on the 24-bit grid so every format stores it exactly. */
juce::AudioBuffer<float> makeSignal (int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, (int) sampleRate);
    // The fixed seed makes repeated calls return the same samples. Values stay within 0.8 of zero,
    // about -1.9 dBFS, so the plain signal does not clip.
    juce::Random random (99);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, std::round ((random.nextFloat() * 1.6f - 0.8f) * 8388608.0f) / 8388608.0f);
    return buffer;
}

// The ASSERT macros leave only this helper when they fail; the calling test carries on. The file
// is complete once the writer is destroyed on return.
void writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // A FileOutputStream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created. Releasing only after the null check
    // avoids both a leak on failure and a double delete on success.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Largest absolute difference between two buffers. It walks the size of a, so b needs at least as
// many channels and samples.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// Each call of the factory makes a new processor with the true latency reported from the start.
RenderCommand passThroughCommand()
{
    return RenderCommand ([] { return std::make_unique<plumora::test::PassThroughProcessor> (latency); });
}
} // namespace

// Writes the same noise in each format, renders it and compares sample by sample. The processor
// delays by 321 samples, so an exact match needs the renderer to drop the first 321 and to keep
// feeding it after the input ends, until the last ones have come out.
TEST (RenderCommand, RendersEachInputFormatAlignedWithTheInput)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::AudioFormat>()> makeFormat;
        const char* inputName;
        int channels;
        bool floatOutput;
    };
    const Case cases[] = {
        { "WAV to 24-bit", [] { return std::make_unique<juce::WavAudioFormat>(); }, "in.wav", 2, false },
        { "AIFF to float", [] { return std::make_unique<juce::AiffAudioFormat>(); }, "in.aiff", 2, true },
        { "FLAC to 24-bit", [] { return std::make_unique<juce::FlacAudioFormat>(); }, "in.flac", 2, false },
        { "mono WAV stays mono", [] { return std::make_unique<juce::WavAudioFormat>(); }, "mono.wav", 1, false },
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        const auto signal = makeSignal (c.channels);
        writeAudio (*c.makeFormat(), temp / c.inputName, signal);

        juce::StringArray args { c.inputName, "-o", "out.wav", "--block", "256" };
        if (c.floatOutput)
            args.add ("--float");
        const auto outcome = passThroughCommand().run (args, temp.folder, nullptr);
        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << c.what << ": " << outcome.error;

        unsigned int bits = 0;
        const auto output = plumora::test::readAudioFile (temp / "out.wav", -1, &bits);
        EXPECT_EQ (bits, c.floatOutput ? 32u : 24u) << c.what;
        // Channel count and length are asserted before the comparison, which relies on both.
        ASSERT_EQ (output.getNumChannels(), c.channels) << c.what;
        ASSERT_EQ (output.getNumSamples(), signal.getNumSamples()) << c.what;
        // Every sample of the input file lies on the 24-bit grid, which a 24-bit and a float file both hold exactly.
        EXPECT_EQ (maxDifference (output, plumora::test::readAudioFile (temp / c.inputName)), 0.0f) << c.what << ": output does not null against the input";
        EXPECT_TRUE (outcome.report.contains ("Latency: " + juce::String (latency) + " samples")) << outcome.report;
        // The two are the input and out.wav.
        EXPECT_EQ (temp.countFiles(), 2) << c.what << ": stray temporary files";
    }
}

// The demo runs at 48000 Hz, so 321 samples are 321 / 48000 = 6.69 ms. The ceiling of -3 is
// accepted but has no effect in this processor, which is why the output peak stays at -1.0 dBFS.
TEST (RenderCommand, ReportsLoudnessOfInputAndOutput)
{
    const auto outcome = passThroughCommand().run ({ "--set", "ceiling=-3" }, juce::File::getSpecialLocation (juce::File::tempDirectory), nullptr);
    ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error;
    for (const char* line : { "built-in demo (10.0 s, 48000 Hz, stereo), report only", "Integrated", "Loudness range",
                              "True peak", "Sample peak", "Latency: 321 samples (6.69 ms)", "x real time" })
        EXPECT_TRUE (outcome.report.contains (line)) << "missing '" << line << "' in:\n" << outcome.report;
    // A pass-through leaves the demo as it was: the two columns agree.
    EXPECT_TRUE (outcome.report.contains ("Sample peak          -1.0 dBFS   -1.0 dBFS")) << outcome.report;
}

TEST (RenderCommand, WarnsWhenA24BitFileClipsTheOutput)
{
    TempFolder temp;
    auto loud = makeSignal();
    loud.applyGain (1.5f);   // peaks near +1.6 dBFS: kept by a float file, clipped by an integer one
    writeAudio (*std::make_unique<juce::WavAudioFormat>(), temp / "in.wav", makeSignal());
    {
        // Written here rather than by writeAudio, which is fixed to 24 bits: a 32-bit WAV is
        // stored as float and keeps peaks above full scale. The inner scope closes the file before
        // the command reads it.
        auto stream = std::make_unique<juce::FileOutputStream> ((temp / "loud.wav"));
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (loud, 0, loud.getNumSamples()));
    }
    const juce::String warning ("clipped in the 24-bit file");
    // The warning needs both a signal over full scale and a 24-bit output. The next two lines each
    // take away one of these.
    EXPECT_TRUE (passThroughCommand().run ({ "loud.wav", "-o", "out.wav" }, temp.folder, nullptr).report.contains (warning));
    EXPECT_FALSE (passThroughCommand().run ({ "loud.wav", "-o", "out.wav", "--float" }, temp.folder, nullptr).report.contains (warning));
    EXPECT_FALSE (passThroughCommand().run ({ "in.wav", "-o", "out.wav" }, temp.folder, nullptr).report.contains (warning));
}

// For each mistake the command must fail with one line of error and no report, leave the input
// byte for byte as it was and add no file. Each case gets a fresh folder, so one case cannot
// affect the next.
TEST (RenderCommand, BadInputFailsWithOneLineAndTouchesNothing)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* expectedInMessage;
    };
    // The names refer to the files set up in the loop below. sub.wav is a folder whose name passes
    // the extension check, and text.wav/out.wav has a plain file where its parent folder should
    // be.
    const Case cases[] = {
        { "missing input", { "nothere.wav", "-o", "out.wav" }, "no such file" },
        { "input is a folder", { "sub", "-o", "out.wav" }, "is a folder" },
        { "input not audio", { "text.wav", "-o", "out.wav" }, "not a readable WAV, AIFF or FLAC" },
        { "unsupported format", { "in.ogg", "-o", "out.wav" }, "not a readable WAV, AIFF or FLAC" },
        { "output is the input", { "in.wav", "-o", "in.wav" }, "is the input file" },
        { "output is the input by another path", { "in.wav", "-o", "sub/../in.wav" }, "is the input file" },
        { "output is a link to the input", { "in.wav", "-o", "link.wav" }, "is the input file" },
        { "output not a WAV", { "in.wav", "-o", "out.flac" }, "must be a .wav" },
        { "output folder missing", { "in.wav", "-o", "nofolder/out.wav" }, "does not exist" },
        { "output inside a file", { "in.wav", "-o", "text.wav/out.wav" }, "does not exist" },
        { "output is a folder", { "in.wav", "-o", "sub.wav" }, "is a folder" },
        { "unknown parameter", { "in.wav", "-o", "out.wav", "--set", "loudness=3" }, "unknown parameter 'loudness'" },
        { "value out of range", { "in.wav", "-o", "out.wav", "--set", "ceiling=3" }, "out of range" },
        { "unparsable value", { "in.wav", "-o", "out.wav", "--set", "ceiling=loud" }, "not a value" },
        { "command-line mistake", { "in.wav", "-o", "out.wav", "--block", "0" }, "--block" },
        { "loudness target with a fixed input gain", { "in.wav", "-o", "out.wav", "--target-lufs", "-14", "--set", "input_gain=2" },
          "leave out --set input_gain" },
        { "loudness target for too short an input", { "short.wav", "-o", "out.wav", "--target-lufs", "-14" }, "needs at least 0.4 s of audio" },
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        writeAudio (*std::make_unique<juce::WavAudioFormat>(), temp / "in.wav", makeSignal());
        auto shortSignal = makeSignal();
        // Just under the 0.4 s that a loudness target needs: about 17199 samples, where 0.4 s
        // would be 17640. The true argument keeps the noise while the buffer shrinks.
        shortSignal.setSize (2, (int) (0.39 * sampleRate), true);
        writeAudio (*std::make_unique<juce::WavAudioFormat>(), temp / "short.wav", shortSignal);
        (temp / "sub").createDirectory();
        (temp / "sub.wav").createDirectory();
        (temp / "text.wav").replaceWithText ("not audio");
        (temp / "in.ogg").replaceWithText ("OggS but not really");
        // Creates link.wav pointing to in.wav. Writing through the link would overwrite the input,
        // though the two paths differ.
        ASSERT_TRUE ((temp / "in.wav").createSymbolicLink (temp / "link.wav", true));
        juce::MemoryBlock before;
        ASSERT_TRUE ((temp / "in.wav").loadFileAsData (before));
        // Counted after the whole setup, so a difference later can only come from the command.
        const int filesBefore = temp.countFiles();

        const auto outcome = passThroughCommand().run (c.args, temp.folder, nullptr);

        EXPECT_NE (outcome.exitCode, RenderCommand::success) << c.what;
        EXPECT_TRUE (outcome.error.contains (c.expectedInMessage)) << c.what << ": " << outcome.error;
        EXPECT_FALSE (outcome.error.containsChar ('\n')) << c.what;
        EXPECT_TRUE (outcome.report.isEmpty()) << c.what;
        juce::MemoryBlock after;
        ASSERT_TRUE ((temp / "in.wav").loadFileAsData (after));
        EXPECT_TRUE (after == before) << c.what << ": the input changed";
        EXPECT_EQ (temp.countFiles(), filesBefore) << c.what << ": a file was created";
    }
}

TEST (RenderCommand, AFailedWriteLeavesTheOldOutputAndNoPartialFile)
{
    TempFolder temp;
    writeAudio (*std::make_unique<juce::WavAudioFormat>(), temp / "in.wav", makeSignal());
    ASSERT_TRUE ((temp / "out.wav").replaceWithText ("the previous render"));

    // The file-size limit makes the disk refuse the data part-way, like a full disk.
    rlimit old {};
    // The limit applies to the whole process, so the old one is kept to be put back after the run.
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the command can report.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The render needs 44100 * 2 * 3 = 264600 bytes of samples, so it breaks off at 65536. Only
    // the soft limit is lowered, because an ordinary process may raise that again but not the hard
    // one.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto outcome = passThroughCommand().run ({ "in.wav", "-o", "out.wav" }, temp.folder, nullptr);
    // Restored before the checks, so that neither their output nor later tests run under the small
    // limit.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_EQ (outcome.exitCode, RenderCommand::failure);
    EXPECT_TRUE (outcome.error.contains ("cannot write")) << outcome.error;
    EXPECT_EQ ((temp / "out.wav").loadFileAsString(), "the previous render");
    EXPECT_EQ (temp.countFiles(), 2) << "a partial temporary file was left behind";
}

TEST (RenderCommand, HelpPrintsUsageAndSucceeds)
{
    const auto outcome = passThroughCommand().run ({ "--help" }, juce::File::getCurrentWorkingDirectory(), nullptr);
    EXPECT_EQ (outcome.exitCode, RenderCommand::success);
    EXPECT_TRUE (outcome.report.startsWith ("usage: plumora-render [IN...] [-o OUT] [--preset PRESET] [--set ID=VALUE ...]"));
}
