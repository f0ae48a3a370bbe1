/*
 * Feeds argument lists to the command-line parser and checks the options it fills in or the
 * message it gives back. Nothing is rendered and no file is opened by the tests themselves; they
 * compare paths, numbers and text. Two tests read accepted command lines, one pins the defaults of
 * an empty one, and a table covers the refusals. Each parse starts from a fresh options object, so
 * the tests and table rows can run in whatever order.
 */
#include "plugin/ParamIDs.h"
#include "tools/render/ArgumentParser.h"
#include <gtest/gtest.h>

using plumora::render::ArgumentParser;
using plumora::render::RenderOptions;

namespace
{
// Relative names in the arguments must resolve against this folder. The tests only compare paths
// below it, so it need not exist.
const juce::File workingDirectory ("/tmp/plumora-cwd");
}

TEST (ArgumentParser, ReadsAFullCommandLine)
{
    RenderOptions options;
    // The second setting has spaces around its equals sign; the checks below expect both the ID
    // and the value without them.
    const auto result = ArgumentParser::parse ({ "in.flac", "-o", "/abs/out.wav", "--set", "ceiling=-1", "--set", "harmonics_type = WARM",
                                                 "--block", "64", "--float", "--target-lufs", "-14.5" },
                                               workingDirectory, options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The relative input lands below the working directory, while the absolute output path stays
    // as it was given.
    EXPECT_EQ (options.inputs, std::vector<juce::File> { workingDirectory.getChildFile ("in.flac") });
    EXPECT_EQ (options.output, juce::File ("/abs/out.wav"));
    // This one is an ASSERT because the next lines index both entries, which must keep their
    // command-line order.
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[0].id, ParamIDs::ceiling);
    EXPECT_EQ (options.settings[0].value, "-1");
    EXPECT_EQ (options.settings[1].id, ParamIDs::harmonicsType);
    EXPECT_EQ (options.settings[1].value, "WARM");
    EXPECT_EQ (options.blockSize, 64);
    // No --bits is given here: --float alone selects 32 bits.
    EXPECT_EQ (options.bitsPerSample, 32);
    // A value may start with a dash when it is a number, unlike the refused "-o --float" in the
    // table below.
    EXPECT_EQ (options.targetLufs, -14.5);
}

TEST (ArgumentParser, ReadsTheBatchForm)
{
    RenderOptions options;
    const auto result = ArgumentParser::parse ({ "a.wav", "sub/b.flac", "-o", "masters/", "-j", "3", "--bits", "16", "--report", "r.json",
                                                 "--target-lufs", "-14", "--album" },
                                               workingDirectory, options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (options.inputs, (std::vector<juce::File> { workingDirectory.getChildFile ("a.wav"), workingDirectory.getChildFile ("sub/b.flac") }));
    // juce::File drops a trailing slash, so "masters/" equals "masters" as a path. The slash's
    // meaning survives only in outputIsFolder, checked next.
    EXPECT_EQ (options.output, workingDirectory.getChildFile ("masters"));
    EXPECT_TRUE (options.outputIsFolder);
    EXPECT_EQ (options.jobs, 3);
    EXPECT_EQ (options.bitsPerSample, 16);
    EXPECT_EQ (options.reportFile, workingDirectory.getChildFile ("r.json"));
    EXPECT_TRUE (options.album);
}

TEST (ArgumentParser, NoArgumentsMeansTheDemoReportOnly)
{
    RenderOptions options;
    ASSERT_TRUE (ArgumentParser::parse ({}, workingDirectory, options).wasOk());
    EXPECT_TRUE (options.inputs.empty());
    EXPECT_FALSE (options.output.has_value());
    EXPECT_EQ (options.blockSize, 512);
    EXPECT_EQ (options.bitsPerSample, 24);
    // Zero stands for no job count given. It cannot come from the command line, since the table
    // below has "-j 0" refused.
    EXPECT_EQ (options.jobs, 0);
}

TEST (ArgumentParser, RejectsMalformedCommandLinesWithOneLine)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* expectedInMessage;
    };
    // Messages are matched by fragment, so wording may change around the fragments but not inside
    // them. Numeric limits are probed just outside: 65537 for the block size, 1 and -70.5 for a
    // target that runs from -70 to 0.
    const Case cases[] = {
        { "two inputs into one file", { "a.wav", "b.wav", "-o", "out.wav" }, "several inputs need -o to name a folder" },
        { "two outputs", { "-o", "a.wav", "-o", "b.wav" }, "only one output" },
        { "-o at the end", { "in.wav", "-o" }, "needs a value" },
        { "-o followed by an option", { "-o", "--float" }, "needs a value" },
        { "--set without =", { "--set", ParamIDs::ceiling }, "ID=VALUE" },
        { "--set without an ID", { "--set", "=3" }, "ID=VALUE" },
        { "--set without a value", { "--set", "ceiling=" }, "needs a value" },
        { "--set at the end", { "--set" }, "needs a value" },
        { "block of zero", { "--block", "0" }, "--block" },
        { "negative block", { "--block", "-5" }, "--block" },
        { "block not a number", { "--block", "fast" }, "--block" },
        { "block with a fraction", { "--block", "12.5" }, "--block" },
        { "block above the maximum", { "--block", "65537" }, "--block" },
        { "unknown option", { "--quality", "3" }, "unknown option '--quality'" },
        { "bits not a depth", { "--bits", "20" }, "--bits needs 16, 24 or 32" },
        { "bits missing", { "--bits" }, "needs a value" },
        { "no jobs", { "-j", "0" }, "-j needs a whole number of files from 1" },
        { "jobs not a number", { "--jobs", "all" }, "--jobs needs" },
        { "album without a target", { "a.wav", "b.wav", "--album" }, "--album needs --target-lufs" },
        { "two reports", { "--report", "a.csv", "--report", "b.csv" }, "only one --report" },
        { "empty file name", { "" }, "not a file name" },
        { "--target-lufs at the end", { "--target-lufs" }, "needs a value" },
        { "target not a number", { "--target-lufs", "loud" }, "--target-lufs needs an integrated loudness from -70 to 0 LUFS" },
        { "target with a unit", { "--target-lufs", "-14LUFS" }, "--target-lufs needs" },
        { "target above 0 LUFS", { "--target-lufs", "1" }, "--target-lufs needs" },
        { "target below the gate", { "--target-lufs", "-70.5" }, "--target-lufs needs" },
        { "two targets", { "--target-lufs", "-14", "--target-lufs", "-9" }, "only one --target-lufs" },
        { "target and a fixed input gain", { "--set", "input_gain=3", "--target-lufs", "-14" },
          "--target-lufs chooses input_gain itself; leave out --set input_gain=3" },
        { "target while saving a preset", { "--target-lufs", "-14", "--save-preset", "Mine" }, "cannot be combined" },
    };
    for (const auto& c : cases)
    {
        RenderOptions options;
        const auto result = ArgumentParser::parse (c.args, workingDirectory, options);
        // The message is only worth checking after a refusal, so an accepted case ends the test
        // here, naming itself; later rows are then not tried.
        ASSERT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedInMessage)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
    }
}
