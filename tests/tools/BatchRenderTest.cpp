// Several inputs into a folder: naming, refusals before any audio, a bad file failing alone, the
// same files on one thread or several, the report, and album loudness.
#include "AudioFiles.h"
#include "PassThroughProcessor.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryFolder.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/RenderCommand.h"
#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using plumora::render::RenderCommand;

namespace
{
// Both the demo inputs and the loudness meters use this rate, so a file to be measured must be at
// 48 kHz.
constexpr double sampleRate = 48000.0;

/** Two seconds of the demo's groove at `gainDb`, written in `format`. */
void writeDemo (juce::AudioFormat& format, const juce::File& file, float gainDb, int offsetSeconds = 2)
{
    const auto demo = plumora::render::DemoSignal::synthesise (sampleRate);
    juce::AudioBuffer<float> audio (2, 2 * (int) sampleRate);
    // The offset picks which stretch of the demo is used, giving tests inputs that differ in
    // content and not just in level. The demo must reach offsetSeconds + 2 seconds; the largest
    // offset used below is 6, so 8 seconds.
    for (int ch = 0; ch < 2; ++ch)
        audio.copyFrom (ch, 0, demo, ch, offsetSeconds * (int) sampleRate, audio.getNumSamples());
    audio.applyGain (juce::Decibels::decibelsToGain (gainDb));
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    // An ASSERT needs a function returning void and leaves only this helper: the calling test
    // records the failure but runs on.
    ASSERT_NE (writer, nullptr);
    // The file is complete only when the writer is destroyed at the end of this function, so
    // callers can read it as soon as the call returns.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** libebur128 over whole files: each file's figures, and all of them as one programme. */
struct Measured
{
    double integrated, range, truePeakDb;
};

// Appends one entry to `each` per file, in the order given, and returns the meter states still
// alive, because the album figure is computed from all of them together. The caller must destroy
// every state.
std::vector<ebur128_state*> measure (const std::vector<juce::File>& files, std::vector<Measured>& each)
{
    std::vector<ebur128_state*> states;
    for (const auto& file : files)
    {
        const auto audio = plumora::test::readAudioFile (file);
        auto* state = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        // libebur128 takes interleaved frames, left then right, whereas the JUCE buffer holds one
        // array per channel. Two channels are assumed, so the files must be stereo.
        std::vector<float> interleaved ((size_t) audio.getNumSamples() * 2);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (2 * i + ch)] = audio.getSample (ch, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) audio.getNumSamples());
        Measured m {};
        ebur128_loudness_global (state, &m.integrated);
        ebur128_loudness_range (state, &m.range);
        double peak = 0.0, channelPeak = 0.0;
        for (unsigned ch = 0; ch < 2; ++ch)
            if (ebur128_true_peak (state, ch, &channelPeak) == EBUR128_SUCCESS)
                peak = std::max (peak, channelPeak);
        // The library gives peaks as linear values; the louder channel counts. A peak of 0.5 reads
        // about -6.02 dB.
        m.truePeakDb = 20.0 * std::log10 (peak);
        each.push_back (m);
        states.push_back (state);
    }
    return states;
}

double albumLufs (const std::vector<juce::File>& files)
{
    std::vector<Measured> each;
    auto states = measure (files, each);
    double lufs = 0.0;
    // Gates the blocks of all files together, as if they were one programme. This is not the mean
    // of the files' own loudness figures, so it has to come from the live states and not from
    // `each`.
    ebur128_loudness_global_multiple (states.data(), states.size(), &lufs);
    for (auto* s : states)
        ebur128_destroy (&s);
    return lufs;
}

std::vector<Measured> measureEach (const std::vector<juce::File>& files)
{
    std::vector<Measured> each;
    for (auto* s : measure (files, each))
        ebur128_destroy (&s);
    return each;
}

// RenderCommand is given a factory rather than a processor, and each call of it builds a new one.
// The tests of naming, refusals and reporting use this light processor instead of the product's.
RenderCommand passThrough() { return RenderCommand ([] { return std::make_unique<plumora::test::PassThroughProcessor> (100); }); }

RenderCommand product (const corvane::PresetFolders& folders)
{
    // Captured by value, since the command keeps the factory after the `folders` reference may
    // have gone.
    return RenderCommand ([folders] { return std::make_unique<CorvaneAudioProcessor> (folders); });
}

/** Every file below `folder`, hidden ones too, by relative path. */
juce::StringArray listFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    // Directory iteration has no fixed order, so the names are sorted to let two listings be
    // compared directly.
    names.sort (false);
    return names;
}
} // namespace

TEST (BatchRender, RendersEachInputIntoTheFolderAndABadFileFailsAlone)
{
    plumora::test::TemporaryFolder temp;
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    writeDemo (wav, temp.getChildFile ("a.wav"), -6.0f);
    writeDemo (flac, temp.getChildFile ("b.flac"), -6.0f);
    writeDemo (aiff, temp.getChildFile ("sub/c.aiff"), -6.0f);
    // Has the right extension but no audio inside, so it passes the command-line checks and fails
    // only when it is opened.
    temp.getChildFile ("bad.wav").replaceWithText ("not audio");

    // Off a terminal, progress is a line per finished file.
    std::FILE* progress = std::tmpfile();
    ASSERT_NE (progress, nullptr);
    // Two jobs for four files, with the bad one second, so that good files are still to come when
    // it fails.
    const auto outcome = passThrough().run ({ "a.wav", "bad.wav", "b.flac", "sub/c.aiff", "-o", "out/", "-j", "2" }, temp.get(), progress);
    // The stream was just written to; C requires a reposition before reading from it, and the
    // lines are wanted from the start.
    std::rewind (progress);
    juce::StringArray progressLines;
    for (char line[1024]; std::fgets (line, sizeof (line), progress) != nullptr;)
        progressLines.add (juce::String (line).trimEnd());
    std::fclose (progress);
    // With two jobs the finishing order is not fixed, so the lines are sorted and then searched,
    // not checked by position.
    progressLines.sort (false);
    EXPECT_EQ (progressLines.size(), 4) << progressLines.joinIntoString ("\n");
    EXPECT_TRUE (progressLines.joinIntoString ("\n").contains ("] b.flac: done")) << progressLines.joinIntoString ("\n");
    EXPECT_TRUE (progressLines.joinIntoString ("\n").contains ("] bad.wav: cannot read")) << progressLines.joinIntoString ("\n");

    // Three files succeed, yet a single bad one is enough to make the whole run report failure.
    EXPECT_EQ (outcome.exitCode, RenderCommand::failure);
    EXPECT_EQ (outcome.error, "1 of 4 files failed (see the summary)");
    // Every output is a WAV file named after its input, whatever the input's format, and the "sub"
    // folder is not repeated. Comparing the whole listing also catches a leftover temporary file
    // or an output for bad.wav.
    EXPECT_EQ (listFiles (temp.getChildFile ("out")), juce::StringArray ({ "a.wav", "b.wav", "c.wav" })) << "outputs, and nothing half-written";
    // Two seconds go in and 96000 frames must come out: neither a delay nor a tail may change the
    // length.
    for (const char* name : { "a.wav", "b.wav", "c.wav" })
        EXPECT_EQ (plumora::test::readAudioFile (temp.getChildFile ("out").getChildFile (name)).getNumSamples(), 2 * (int) sampleRate) << name;

    // The summary has a line per input, in their order, the bad one with its reason.
    juce::StringArray lines;
    lines.addLines (outcome.report);
    lines.removeEmptyStrings();
    // A heading and four inputs make five lines once the blank ones are gone. The lines are
    // indexed below, hence the ASSERT.
    ASSERT_EQ (lines.size(), 5) << outcome.report;
    EXPECT_TRUE (lines[0].startsWith ("File")) << outcome.report;
    EXPECT_TRUE (lines[1].startsWith ("a.wav") && lines[1].endsWith ("ok")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("bad.wav") && lines[2].contains ("failed: cannot read") && lines[2].contains ("not a readable WAV"))
        << lines[2];
    EXPECT_TRUE (lines[3].startsWith ("b.flac") && lines[4].startsWith ("c.aiff")) << outcome.report;
}

TEST (BatchRender, OutputsThatCollideOrAreInputsAreRefusedBeforeAnyAudio)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* expectedInMessage;
    };
    // Outputs take the input's base name with .wav, so a.wav and sub/a.flac both map to out/a.wav.
    // In the third case sub/a.flac maps to ./a.wav, which is the other input, and rendering it
    // would destroy that file.
    const Case cases[] = {
        { "two inputs of one name", { "a.wav", "sub/a.flac", "-o", "out/" }, "would both be written to" },
        { "an output that is an input", { "sub/b.wav", "a.wav", "-o", "sub/" }, "is the input file" },
        { "an output that is another input", { "sub/a.flac", "a.wav", "-o", "./" }, "is the input file" },
        { "a report that is an input", { "a.wav", "sub/b.wav", "-o", "out/", "--report", "a.wav" }, "would replace an input" },
        { "several inputs into one file", { "a.wav", "sub/a.flac", "-o", "one.wav" }, "several inputs need -o to name a folder" },
    };
    for (const auto& c : cases)
    {
        // A folder per case, so that files left by one failing case cannot upset the next.
        plumora::test::TemporaryFolder temp;
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        writeDemo (wav, temp.getChildFile ("a.wav"), -6.0f);
        writeDemo (flac, temp.getChildFile ("sub/a.flac"), -6.0f);
        writeDemo (wav, temp.getChildFile ("sub/b.wav"), -6.0f);
        const auto before = listFiles (temp.get());

        const auto outcome = passThrough().run (c.args, temp.get(), nullptr);
        // The exit code is that of a bad command line, not the `failure` code a bad file gives
        // once rendering has begun.
        EXPECT_EQ (outcome.exitCode, RenderCommand::usageError) << c.what;
        EXPECT_TRUE (outcome.error.contains (c.expectedInMessage)) << c.what << ": " << outcome.error;
        // Compares names only: it shows that nothing was added or removed, including the out
        // folder's files.
        EXPECT_EQ (listFiles (temp.get()), before) << c.what << ": files were written";
    }
}

TEST (BatchRender, RenderingFilesAtOnceGivesTheFilesOfRenderingThemOneByOne)
{
    // Presets live below a folder of their own, apart from the audio files, so the processor is
    // not pointed at the presets of whoever runs the tests.
    plumora::test::TemporaryFolder base, temp;
    const auto folders = corvane::PresetFolders::below (base.get(), "Plumora");
    juce::WavAudioFormat wav;
    juce::StringArray args;
    for (int i = 0; i < 4; ++i)
    {
        // Each input has its own level (0, -3, -6 and -9 dB) and its own stretch of the demo, so
        // outputs swapped between jobs would show up as differences.
        writeDemo (wav, temp.getChildFile ("in" + juce::String (i) + ".wav"), -3.0f * (float) i, i);
        args.add ("in" + juce::String (i) + ".wav");
    }
    // Linear Phase too: its FIRs are built by background threads, which must not change a bit.
    for (const char* linearPhase : { "Off", "On" })
    {
        const juce::StringArray settings { "--set", "push=60", "--set", "quality=Excellent", "--set", juce::String ("linearphase=") + linearPhase };
        // Gives every combination its own folder, such as "j4-On", so no run overwrites the files
        // it is to be compared with.
        const auto folderFor = [linearPhase] (const char* jobs) { return juce::String ("j") + jobs + "-" + linearPhase; };
        for (const char* jobs : { "1", "4" })
        {
            auto all = args;
            all.addArray ({ "-o", folderFor (jobs) + "/", "-j", jobs });
            all.addArray (settings);
            const auto outcome = product (folders).run (all, temp.get(), nullptr);
            ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error << "\n" << outcome.report;
        }
        for (int i = 0; i < 4; ++i)
        {
            const auto name = "in" + juce::String (i) + ".wav";
            juce::MemoryBlock one, four;
            ASSERT_TRUE (temp.getChildFile (folderFor ("1")).getChildFile (name).loadFileAsData (one));
            ASSERT_TRUE (temp.getChildFile (folderFor ("4")).getChildFile (name).loadFileAsData (four));
            // Compares the whole files byte for byte, headers included, with no tolerance: the
            // number of jobs must not affect a single sample.
            EXPECT_TRUE (one == four) << name << " differs between -j 1 and -j 4, Linear Phase " << linearPhase;
        }
    }
}

TEST (BatchRender, TheReportHasARowPerFileWithTheFiguresOfItsFiles)
{
    plumora::test::TemporaryFolder temp;
    juce::WavAudioFormat wav;
    // The same order is used for the command line, the measurements and the rows, which are
    // matched by index below.
    const std::vector<juce::File> inputs { temp.getChildFile ("loud.wav"), temp.getChildFile ("quiet.wav") };
    writeDemo (wav, inputs[0], -1.0f);
    writeDemo (wav, inputs[1], -15.0f, 4);

    // The second round renders into the folder the first one filled, so this also needs existing
    // outputs to be replaced without an error.
    for (const char* report : { "report.csv", "report.json" })
    {
        const auto outcome = passThrough().run ({ "loud.wav", "quiet.wav", "-o", "out/", "--report", report }, temp.get(), nullptr);
        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error;
        // Measured from the files on disk by the tests' own use of libebur128, so the report is
        // not checked against itself.
        const auto expectedIn = measureEach (inputs);
        const auto expectedOut = measureEach ({ temp.getChildFile ("out/loud.wav"), temp.getChildFile ("out/quiet.wav") });
        const auto text = temp.getChildFile (report).loadFileAsString();

        // Both formats are reduced to column name and text, so one set of checks serves them.
        // Columns are found by name, and their order in the report does not matter.
        std::vector<std::map<juce::String, juce::String>> rows;
        if (juce::String (report).endsWith (".json"))
        {
            const auto parsed = juce::JSON::parse (text);
            for (const auto& file : *parsed["files"].getArray())
            {
                auto& row = rows.emplace_back();
                for (const auto& property : file.getDynamicObject()->getProperties())
                    row[property.name.toString()] = property.value.toString();
            }
        }
        else
        {
            juce::StringArray lines;
            lines.addLines (text.trim());
            // The quote character keeps a comma inside a quoted cell from splitting it.
            const auto header = juce::StringArray::fromTokens (lines[0], ",", "\"");
            for (int l = 1; l < lines.size(); ++l)
            {
                const auto cells = juce::StringArray::fromTokens (lines[l], ",", "\"");
                auto& row = rows.emplace_back();
                for (int i = 0; i < header.size(); ++i)
                    row[header[i]] = cells[i];
            }
        }

        ASSERT_EQ (rows.size(), 2u) << report << ":\n" << text;
        for (size_t i = 0; i < 2; ++i)
        {
            // Looking up a missing column adds an empty entry, which then fails the text checks;
            // as a number it reads 0, far from the loudness of this material.
            auto& row = rows[i];
            EXPECT_EQ (row["file"], inputs[i].getFileName()) << report;
            EXPECT_EQ (row["output"], inputs[i].getFileName()) << report;
            EXPECT_EQ (row["status"], "ok") << report;
            // The CSV gives two decimals; the figures are libebur128's of the written files.
            EXPECT_NEAR (row["input_lufs"].getDoubleValue(), expectedIn[i].integrated, 0.006) << report << " " << row["file"];
            // Rounding to two decimals moves a figure by at most 0.005, and the tolerance leaves a
            // little above that.
            EXPECT_NEAR (row["output_lufs"].getDoubleValue(), expectedOut[i].integrated, 0.006) << report << " " << row["file"];
            EXPECT_NEAR (row["loudness_range_lu"].getDoubleValue(), expectedOut[i].range, 0.006) << report << " " << row["file"];
            EXPECT_NEAR (row["true_peak_dbtp"].getDoubleValue(), expectedOut[i].truePeakDb, 0.006) << report << " " << row["file"];
        }
    }
}

TEST (BatchRender, AlbumModeBringsTheAlbumToTheTargetAndKeepsTheFilesDifferences)
{
    plumora::test::TemporaryFolder base, temp;
    const auto folders = corvane::PresetFolders::below (base.get(), "Plumora");
    juce::WavAudioFormat wav;
    std::vector<juce::File> inputs, outputs;
    const float gainsDb[] = { -6.0f, -11.0f, -17.0f };
    for (int i = 0; i < 3; ++i)
    {
        inputs.push_back (temp.getChildFile ("track" + juce::String (i) + ".wav"));
        outputs.push_back (temp.getChildFile ("album/track" + juce::String (i) + ".wav"));
        // Besides the levels, the stretches differ: seconds 2 to 4, 4 to 6 and 6 to 8 of the demo,
        // for tracks 0, 1 and 2.
        writeDemo (wav, inputs.back(), gainsDb[i], 2 + 2 * i);
    }
    const double target = -23.0;
    // The target applies to the album as a whole. Without --album, each track could be brought to
    // -23 on its own and the differences checked below would vanish.
    const auto outcome = product (folders).run ({ "track0.wav", "track1.wav", "track2.wav", "-o", "album/", "--album", "--target-lufs", "-23",
                                                  "--set", "ceiling=0", "--report", "album.json" },
                                                temp.get(), nullptr);
    ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error << "\n" << outcome.report;

    // Measured over the three outputs as one programme; single tracks may lie well above or below
    // the target.
    EXPECT_NEAR (albumLufs (outputs), target, 0.1) << outcome.report;
    const auto in = measureEach (inputs), out = measureEach (outputs);
    // Track 0 is the reference. If track 1 was 5 LU quieter than it before rendering, it must
    // still be 5 LU quieter after, within 0.1.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NEAR (out[i].integrated - out[0].integrated, in[i].integrated - in[0].integrated, 0.1)
            << "loudness of track " << i << " against track 0, output against input";

    // One gain for all, and the album's figure in the report.
    const auto report = juce::JSON::parse (temp.getChildFile ("album.json"));
    const auto gain = report["album"]["gain_db"];
    // Exact equality is intended: one gain is chosen for the album, so each file's entry must
    // carry the same number.
    for (const auto& file : *report["files"].getArray())
        EXPECT_EQ ((double) file["gain_db"], (double) gain);
    EXPECT_NEAR ((double) report["album"]["output_lufs"], albumLufs (outputs), 0.01);
    EXPECT_NEAR ((double) report["album"]["input_lufs"], albumLufs (inputs), 0.01);
}
