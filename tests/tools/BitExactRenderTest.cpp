// Integer files through the product's processor: switched off, a file comes back bit for bit;
// dithered, every sample lies on the dither's grid.
#include "AudioFiles.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryFolder.h"
#include "tools/render/RenderCommand.h"
#include <gtest/gtest.h>

using plumora::render::RenderCommand;

namespace
{
// Runs the command with `folder` as the working directory, so the tests can use plain file names.
// The factory builds the product's processor with its default constructor, and the null progress
// stream suits a test that reads only the outcome.
RenderCommand::Outcome render (const juce::StringArray& args, const juce::File& folder)
{
    const RenderCommand command ([] { return std::make_unique<CorvaneAudioProcessor>(); });
    return command.run (args, folder, nullptr);
}
} // namespace

TEST (BitExactRender, SwitchedOffAnIntegerFileComesBackBitForBit)
{
    plumora::test::TemporaryFolder temp;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int bits : { 16, 24 })
        {
            const auto what = juce::String (bits) + " bits at " + juce::String (rate, 0) + " Hz";
            // A quarter of a second, for example 12000 frames at 48 kHz. The bit depth doubles as
            // the seed, so the two depths get different noise.
            const auto input = plumora::test::makeNoiseCodes (bits, rate, 2, (int) (rate / 4), bits);
            ASSERT_TRUE (plumora::test::writeWavCodes (temp.getChildFile ("in.wav"), input));

            // The output depth must equal the input's, or the codes could not be compared. Even
            // 24-bit codes can return exactly, as a float's significand holds 24 bits.
            const auto outcome = render ({ "in.wav", "-o", "out.wav", "--bits", juce::String (bits), "--set", "power=Off" }, temp.get());
            ASSERT_EQ (outcome.exitCode, RenderCommand::success) << what << ": " << outcome.error;

            const auto output = plumora::test::readWavCodes (temp.getChildFile ("out.wav"));
            ASSERT_EQ (output.bitsPerSample, bits) << what;
            ASSERT_EQ (output.channels.size(), 2u) << what;
            for (size_t ch = 0; ch < 2; ++ch)
            {
                // Equal lengths make the indexing below valid, and also rule out a delay that was
                // padded or cut off.
                ASSERT_EQ (output.channels[ch].size(), input.channels[ch].size()) << what;
                size_t differing = 0, first = 0;
                // Counts down, so the last difference stored in `first` is the earliest frame.
                for (size_t i = input.channels[ch].size(); i-- > 0;)
                    if (output.channels[ch][i] != input.channels[ch][i])
                        ++differing, first = i;
                EXPECT_EQ (differing, 0u) << what << ", channel " << ch << ": the first differs at frame " << first;
            }
            // The noise contains both extreme codes, so the signal reaches full scale without
            // going over it.
            EXPECT_FALSE (outcome.report.contains ("clipped")) << what << ": full-scale codes are not clipping";
        }
}

TEST (BitExactRender, SixteenBitDitherLandsOnTheSixteenBitGridInEveryFile)
{
    plumora::test::TemporaryFolder temp;
    auto quiet = plumora::test::makeNoiseCodes (24, 48000.0, 2, 24000, 5);
    for (auto& channel : quiet.channels)
        for (auto& c : channel)
            c /= 16;   // about -24 dBFS: the processor works, and the dither has to requantise its output
    ASSERT_TRUE (plumora::test::writeWavCodes (temp.getChildFile ("in.wav"), quiet));

    for (const int bits : { 16, 24 })
    {
        const auto outcome = render ({ "in.wav", "-o", "out.wav", "--bits", juce::String (bits), "--set", "dither=Dither 16 bits", "--set", "push=40" },
                                     temp.get());
        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error;
        const auto output = plumora::test::readWavCodes (temp.getChildFile ("out.wav"));
        ASSERT_EQ (output.bitsPerSample, bits);
        // One 16-bit step in units of the file's codes: 1 in a 16-bit file, 256 in a 24-bit one,
        // where the low eight bits must then be zero.
        const int step = 1 << (bits - 16);
        size_t offGrid = 0, nonZero = 0;
        for (const auto& channel : output.channels)
            for (const auto c : channel)
            {
                // The remainder of a negative code may be negative, so it is compared with zero
                // and not summed.
                offGrid += c % step != 0 ? 1 : 0;
                nonZero += c != 0 ? 1 : 0;
            }
        EXPECT_EQ (offGrid, 0u) << bits << "-bit file: samples off the 16-bit grid";
        // Silence would lie on the grid too. With two channels, this asks for more than half of
        // all samples to be non-zero.
        EXPECT_GT (nonZero, output.channels[0].size()) << bits << "-bit file: the output is not a signal";
    }
}
