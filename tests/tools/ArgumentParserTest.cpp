/*
 * Drives ArgumentParser::parse with lists of words and inspects the RenderOptions it fills and the
 * juce::Result it returns. Accepted command lines are checked field by field, rejected ones by a
 * fragment of their message. The working directory is passed in, so the expected paths do not
 * depend on where the tests are started.
 */
#include "tools/render/ArgumentParser.h"
#include <gtest/gtest.h>

using plumora::render::ArgumentParser;
using plumora::render::RenderOptions;

namespace
{
// Relative names are resolved against this directory; the tests compare paths only and create
// nothing in it.
const juce::File workingDirectory ("/tmp/plumora-cwd");
}

TEST (ArgumentParser, ReadsAFullCommandLine)
{
    RenderOptions options;
    // Mixes a relative input with an absolute output, and one --set with blanks around the '='
    // that must be trimmed from both ID and value. The -14.5 shows that a leading dash alone does
    // not turn a value into an option.
    const auto result = ArgumentParser::parse ({ "in.flac", "-o", "/abs/out.wav", "--set", "ceiling=-1", "--set", "harmonics_type = WARM",
                                                 "--block", "64", "--float", "--target-lufs", "-14.5" },
                                               workingDirectory, options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (options.input, workingDirectory.getChildFile ("in.flac"));
    EXPECT_EQ (options.output, juce::File ("/abs/out.wav"));
    // Stops here on a wrong count, since the next lines index both entries. Settings must keep
    // their command-line order.
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[0].id, "ceiling");
    EXPECT_EQ (options.settings[0].value, "-1");
    EXPECT_EQ (options.settings[1].id, "harmonics_type");
    EXPECT_EQ (options.settings[1].value, "WARM");
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_TRUE (options.floatOutput);
    // Exact comparison works because -14.5 has an exact binary form.
    EXPECT_EQ (options.targetLufs, -14.5);
}

TEST (ArgumentParser, NoArgumentsMeansTheDemoReportOnly)
{
    RenderOptions options;
    ASSERT_TRUE (ArgumentParser::parse ({}, workingDirectory, options).wasOk());
    EXPECT_FALSE (options.input.has_value());
    EXPECT_FALSE (options.output.has_value());
    // With nothing to parse, the defaults must come through unchanged.
    EXPECT_EQ (options.blockSize, 512);
    EXPECT_FALSE (options.floatOutput);
}

TEST (ArgumentParser, RejectsMalformedCommandLinesWithOneLine)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        // Only a fragment is compared, so the rest of the wording may change freely.
        const char* expectedInMessage;
    };
    // Several rows sit just outside a limit: 0 and 65537 for the block size, -70.5 for the
    // loudness target. In "-o --float" the option must not be swallowed as a file name, and "12.5"
    // must not be cut down to 12.
    const Case cases[] = {
        { "two inputs", { "a.wav", "b.wav" }, "only one input" },
        { "two outputs", { "-o", "a.wav", "-o", "b.wav" }, "only one output" },
        { "-o at the end", { "in.wav", "-o" }, "needs a value" },
        { "-o followed by an option", { "-o", "--float" }, "needs a value" },
        { "--set without =", { "--set", "ceiling" }, "ID=VALUE" },
        { "--set without an ID", { "--set", "=3" }, "ID=VALUE" },
        { "--set without a value", { "--set", "ceiling=" }, "needs a value" },
        { "--set at the end", { "--set" }, "needs a value" },
        { "block of zero", { "--block", "0" }, "--block" },
        { "negative block", { "--block", "-5" }, "--block" },
        { "block not a number", { "--block", "fast" }, "--block" },
        { "block with a fraction", { "--block", "12.5" }, "--block" },
        { "block above the maximum", { "--block", "65537" }, "--block" },
        { "unknown option", { "--quality", "3" }, "unknown option '--quality'" },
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
        // Fresh options for each row, so that nothing parsed earlier can trigger one of the "only
        // one" errors.
        RenderOptions options;
        const auto result = ArgumentParser::parse (c.args, workingDirectory, options);
        // A row that parses has no message to check, so it ends the test; a wrong message only
        // marks its row and the loop goes on.
        ASSERT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedInMessage)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
    }
}
