// --target-lufs through the product's own processor, checked with the tests' own loudness reference.
#include "plugin/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "support/ReferenceLoudnessMeter.h"
#include "support/TemporaryFolder.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/RenderCommand.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using plumora::render::RenderCommand;
using plumora::test::ReferenceLoudnessMeter;

namespace
{
// Shared by the demo, the WAV files and the reference meter, which must agree on it for the
// measured loudness to be right.
constexpr double sampleRate = 48000.0;

/** The renderer over a real processor with its own preset root (holding "Loud Master") and two
    seconds of the demo's full groove as in.wav: each try of the search renders the whole file. */
struct TargetRenderer
{
    TargetRenderer()
    {
        const auto factory = folders.presetRoot.getChildFile ("Factory");
        factory.createDirectory();
        juce::File (PLUMORA_FACTORY_PRESETS).getChildFile ("Loud Master.crv").copyFileTo (factory.getChildFile ("Loud Master.crv"));

        // The demo is synthesised whole and seconds 2 to 4 are cut from it, from sample 96000 on.
        const auto demo = plumora::render::DemoSignal::synthesise (sampleRate);
        juce::AudioBuffer<float> audio (2, 2 * (int) sampleRate);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, 0, demo, ch, 2 * (int) sampleRate, audio.getNumSamples());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file ("in.wav")), sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    RenderCommand::Outcome run (const juce::StringArray& args) const
    {
        const RenderCommand command ([this] { return std::make_unique<CorvaneAudioProcessor> (folders); });
        return command.run (args, work.get(), nullptr);
    }

    juce::File file (const char* name) const { return work.getChildFile (name); }

    juce::AudioBuffer<float> read (const char* name) const
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file (name)), true));
        // An unreadable file gives an empty buffer, so the length check in the first test fails
        // instead of the read.
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    plumora::test::TemporaryFolder base, work;
    corvane::PresetFolders folders = corvane::PresetFolders::below (base.get(), "Plumora");
};

/** The text between `before` and `after` in `text`. */
juce::String between (const juce::String& text, const char* before, const char* after)
{
    // Without `before` the result is empty, which the first test checks for; without `after` it is
    // the rest of the text. For example, "Input gain used: 4.20 dB" gives "4.20".
    return text.fromFirstOccurrenceOf (before, false, false).upToFirstOccurrenceOf (after, false, false);
}
} // namespace

// Each case is rendered twice: once with the gain searched for a target, once with the reported
// gain set by hand. The first file is measured with the tests' own meter, so the check does not
// depend on the command's own figures.
TEST (TargetLoudnessRender, MeetsTheTargetAndReportsTheGainItRenderedWith)
{
    struct Case
    {
        const char* what;
        juce::StringArray settings;
        double targetLufs;
    };
    const Case cases[] = {
        { "below the limiter, in blocks of another size", { "--set", "ceiling=-1", "--block", "1000" }, -16.0 },
        { "where the limiter flattens the curve", { "--set", "ceiling=-6" }, -8.5 },
        { "through a preset, quieter than it leaves the demo", { "--preset", "Loud Master", "--set", "ceiling=-1" }, -12.0 },
    };
    TargetRenderer r;
    for (const auto& c : cases)
    {
        auto args = juce::StringArray { "in.wav", "-o", "target.wav", "--target-lufs", juce::String (c.targetLufs, 1) };
        args.addArray (c.settings);
        const auto outcome = r.run (args);
        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << c.what << ": " << outcome.error << "\n" << outcome.report;

        const auto output = r.read ("target.wav");
        ASSERT_EQ (output.getNumSamples(), 2 * (int) sampleRate) << c.what;
        const double measured = ReferenceLoudnessMeter::integratedLufs (output, sampleRate);
        // 0.1 LU is allowed either way: a target of -8.5 passes from -8.6 to -8.4.
        EXPECT_NEAR (measured, c.targetLufs, 0.1) << c.what << ": integrated loudness of the written file, LUFS\n" << outcome.report;

        // The gain reported is the gain rendered: the same settings with that input gain give the same file.
        const auto gain = between (outcome.report, "Input gain used: ", " dB");
        ASSERT_TRUE (gain.isNotEmpty()) << outcome.report;
        // The same settings without --target-lufs, with the gain passed on as the very text of the
        // report.
        auto fixed = juce::StringArray { "in.wav", "-o", "fixed.wav", "--set", "input_gain=" + gain };
        fixed.addArray (c.settings);
        ASSERT_EQ (r.run (fixed).exitCode, RenderCommand::success) << c.what;
        const auto again = r.read ("fixed.wav");
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (again.getSample (ch, i) - output.getSample (ch, i)));
        // Exact equality, not a tolerance: a gain rounded for the report but not for the render
        // could show here as a small difference.
        EXPECT_EQ (worst, 0.0f) << c.what << ": a render with --set input_gain=" << gain << " differs from the searched one";
    }
}

// A ceiling of -12 dB keeps the output's peaks far below what -3 LUFS needs, so no input gain can
// reach the target.
TEST (TargetLoudnessRender, ATargetTheCeilingForbidsNamesTheLoudestReachedAndWritesNothing)
{
    TargetRenderer r;
    // Stands for an earlier render; finding its text unchanged later shows that the miss did not
    // touch the file.
    ASSERT_TRUE (r.file ("out.wav").replaceWithText ("the previous render"));
    const auto outcome = r.run ({ "in.wav", "-o", "out.wav", "--target-lufs", "-3", "--set", "ceiling=-12" });

    EXPECT_EQ (outcome.exitCode, RenderCommand::targetMissed) << outcome.error;
    EXPECT_TRUE (outcome.error.startsWith ("cannot reach -3.00 LUFS at Output Max -12.0 dB: the loudest output reached is ")) << outcome.error;
    EXPECT_TRUE (outcome.error.endsWith ("; nothing written")) << outcome.error;
    EXPECT_FALSE (outcome.error.containsChar ('\n'));
    EXPECT_TRUE (outcome.report.startsWith ("Target: -3.00 LUFS integrated at Output Max -12.0 dB\n")) << outcome.report;
    EXPECT_EQ (r.file ("out.wav").loadFileAsString(), "the previous render");
    // The two are in.wav and the old out.wav; hidden entries count as well, since no flag leaves
    // them out.
    EXPECT_EQ (r.work.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "a file was left behind";

    // What the message claims holds when rendered by hand.
    const auto loudest = between (outcome.error, "reached is ", " LUFS").getDoubleValue();
    // Both figures come from the error message: the gain stays text and goes back to --set
    // unchanged, while the loudness is parsed for the comparison.
    const auto gain = between (outcome.error, "with input gain ", " dB");
    ASSERT_EQ (r.run ({ "in.wav", "-o", "loudest.wav", "--set", "ceiling=-12", "--set", "input_gain=" + gain }).exitCode, RenderCommand::success);
    const double measured = ReferenceLoudnessMeter::integratedLufs (r.read ("loudest.wav"), sampleRate);
    // Tighter than the 0.1 allowed for a search, because both figures describe a render with the
    // same gain.
    EXPECT_NEAR (measured, loudest, 0.01) << "loudness with input gain " << gain << " dB, LUFS";
    // Confirms a real miss: even with the 0.1 that a met target is allowed, the loudest render
    // stays below -3.1 LUFS.
    EXPECT_LT (measured, -3.0 - 0.1);
}
