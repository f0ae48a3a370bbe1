/*
 * Checks the delay line in three ways: against JUCE's own line, against itself with whole blocks
 * set beside single samples, and against closed-form impulse responses and clamping limits. The
 * comparison helpers feed both sides the same seeded noise and return one worst absolute
 * difference, so a test asserts a single number per configuration. In each loop a sample is pushed
 * before the output for that moment is popped, which makes a delay of 0 mean the sample just
 * written. History and filter state carry over when the delay changes, so a mistake in one stretch
 * can surface in the next.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/util/DelayLine.h"

namespace
{
// The seed fixes the whole sequence, so a failure repeats on every run. Values start at -1 and
// stay below 1, since nextFloat never reaches 1.
std::vector<float> noise (int n, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& s : x)
        s = random.nextFloat() * 2 - 1;
    return x;
}

/** Runs ours and JUCE's line (same interpolation) over the same noise, changing the delay every
    100 samples, and returns the largest difference. */
template <typename Ours, typename Juce>
float largestDifferenceToJuce (const std::vector<float>& delays)
{
    Ours ours (16);
    // The constructor arguments differ, but both lines can reach the longest delay used here, 15.9
    // samples.
    Juce reference (17);
    ours.prepare (48000.0, 2);
    reference.prepare ({ 48000.0, 64, 2 });
    // One hundred samples per delay keep i / 100 in range: nine delays give 900 samples, and the
    // last index, 899, selects entry 8.
    const auto x = noise (static_cast<int> (delays.size()) * 100, 3);
    float worst = 0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto d = delays[i / 100];
        for (int ch = 0; ch < 2; ++ch)
        {
            // The second channel is scaled by -0.5 so that history or filter state taken from the
            // wrong channel changes the result instead of cancelling out.
            const auto in = ch == 0 ? x[i] : -0.5f * x[i];
            ours.pushSample (ch, in);
            reference.pushSample (ch, in);
            worst = std::max (worst, std::abs (ours.popSample (ch, d) - reference.popSample (ch, d)));
        }
    }
    return worst;
}

/** Runs process over noise in random blocks, in place or into another buffer, with the delay changed
    every 500 samples, and returns the largest difference to pushSample and popSample sample by sample. */
template <typename Interpolation>
float largestDifferenceOfBlocksToSamples (int numChannels, bool inPlace)
{
    constexpr int segment = 500;
    // The order matters as much as the values. The stretch at 0 is followed by 1.3, so a short cut
    // for no delay that failed to record its input would leave stale history for the next stretch
    // to read. Eight delays of 500 samples make 4000 in all.
    const float delays[] = { 0.7f, 0.0f, 1.3f, 0.3f, 2.5f, 0.95f, 7.0f, 1.0f };
    const int length = segment * static_cast<int> (std::size (delays));

    juce::AudioBuffer<float> input (numChannels, length), output (numChannels, length);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto x = noise (length, 10 + ch);
        input.copyFrom (ch, 0, x.data(), length);
    }
    // Gives the in-place run its input. The original buffer stays unwritten, because it must still
    // feed the sample-by-sample line afterwards.
    output.makeCopyOf (input);

    vedra::DelayLine<float, Interpolation> blocks (16), samples (16);
    blocks.prepare (48000.0, numChannels);
    samples.prepare (48000.0, numChannels);
    plumora::test::RandomBlockSplitter splitter (31, 64);
    float worst = 0;

    for (int s = 0; s < static_cast<int> (std::size (delays)); ++s)
    {
        // Neither line is reset between segments, so the block path must also leave the same state
        // behind as the sample path when the delay changes.
        blocks.setDelay (delays[s]);
        samples.setDelay (delays[s]);
        const auto start = static_cast<size_t> (s * segment);
        const auto in = juce::dsp::AudioBlock<float> (input).getSubBlock (start, segment);
        const auto out = juce::dsp::AudioBlock<float> (output).getSubBlock (start, segment);

        // The callback sees only a piece of the output, so this offset within the segment finds
        // the matching piece of the input. It must advance in both modes by the size of the piece
        // just processed.
        size_t position = 0;
        splitter.process (out, [&] (const juce::dsp::AudioBlock<float>& b)
        {
            if (inPlace)
                blocks.process (b);
            else
                blocks.process (juce::dsp::AudioBlock<const float> (in.getSubBlock (position, b.getNumSamples())), b);
            position += b.getNumSamples();
        });

        // Only now does the reference line catch up on the 500 samples. Each channel's push is
        // directly followed by its pop, because popping is what moves that channel's read position
        // on.
        for (int i = 0; i < segment; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                samples.pushSample (ch, in.getSample (ch, i));
                worst = std::max (worst, std::abs (samples.popSample (ch) - out.getSample (ch, i)));
            }
    }
    return worst;
}
} // namespace

TEST (DelayLine, BlocksGiveWhatEverySamplePushedAndPoppedGives)
{
    // process takes short cuts (no delay at all; a fraction under a sample, two channels in one loop),
    // which must not change a single sample, in place or not, for one to three channels.
    for (int channels = 1; channels <= 3; ++channels)
        for (const bool inPlace : { true, false })
        {
            EXPECT_EQ (largestDifferenceOfBlocksToSamples<vedra::Linear> (channels, inPlace), 0.0f)
                << "linear, " << channels << " channels, " << (inPlace ? "in place" : "into another buffer");
            EXPECT_EQ (largestDifferenceOfBlocksToSamples<vedra::Thiran> (channels, inPlace), 0.0f)
                << "Thiran, " << channels << " channels, " << (inPlace ? "in place" : "into another buffer");
        }
}

TEST (DelayLine, LinearAndThiranMatchJucesLinesSampleForSample)
{
    // Whole and fractional delays alternate, with jumps both up and down, and zero appears first
    // and last so that it is met with empty and with used history.
    const std::vector<float> delays { 0.0f, 3.0f, 2.25f, 7.5f, 0.4f, 15.9f, 1.3f, 4.0f, 0.0f };
    // The extra parentheses around the call keep the commas between template arguments from being
    // read as macro argument separators.
    EXPECT_LE ((largestDifferenceToJuce<vedra::DelayLine<float, vedra::Linear>,
                                        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>> (delays)), 1.0e-6f);
    EXPECT_LE ((largestDifferenceToJuce<vedra::DelayLine<float, vedra::Thiran>,
                                        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran>> (delays)), 1.0e-6f);
}

TEST (DelayLine, IntegerDelayMovesAnImpulseExactly)
{
    vedra::DelayLine<float, vedra::Linear> line (20000);
    line.prepare (48000.0, 1);
    line.setDelay (12345.0f);
    // Runs past the impulse: 12345 zeros come first, then the 1, then 654 more zeros which show
    // that nothing follows it. Comparison is exact because a fraction of 0 leaves nothing to
    // interpolate.
    for (int i = 0; i < 13000; ++i)
    {
        line.pushSample (0, i == 0 ? 1.0f : 0.0f);
        const auto out = line.popSample (0);
        ASSERT_EQ (out, i == 12345 ? 1.0f : 0.0f) << "sample " << i;
    }
}

TEST (DelayLine, DelayIsClampedToTheLine)
{
    struct Case { const char* what; float requested, expected; };
    const Case cases[] = { { "above the size is size - 1", 1000.0f, 17.0f },
                           { "negative becomes 0", -3.0f, 0.0f },
                           { "inside is kept", 5.5f, 5.5f } };

    vedra::DelayLine<float, vedra::Linear> line (16); // 18 slots
    for (const auto& c : cases)
    {
        line.setDelay (c.requested);
        EXPECT_EQ (line.getDelay(), c.expected) << c.what;
    }
    EXPECT_EQ (line.getMaximumDelayInSamples(), 17);
    // A requested maximum of 0 still gets four slots, so the largest delay is 4 - 1 = 3.
    const vedra::DelayLine<float, vedra::Thiran> smallest (0);
    EXPECT_EQ (smallest.getMaximumDelayInSamples(), 3) << "at least 4 slots";
}

TEST (DelayLine, ThiranMovesASampleIntoSmallFractions)
{
    struct Case { float delay; int expectedInt; float expectedFrac; };
    // A small fraction borrows one whole sample when there is one: 2.5 becomes 1 + 1.5, while 2.7
    // stays 2 + 0.7 and 0.3 has nothing to borrow. For 3.0 the split 2 + 1.0 gives alpha = (1 - 1)
    // / (1 + 1) = 0, a plain one-sample delay, where a fraction of 0 would give alpha = 1 and a
    // pole on the unit circle.
    const Case cases[] = { { 0.3f, 0, 0.3f }, { 1.3f, 0, 1.3f }, { 2.7f, 2, 0.7f }, { 2.5f, 1, 1.5f }, { 3.0f, 2, 1.0f } };

    vedra::DelayLine<float, vedra::Thiran> line (16);
    for (const auto& c : cases)
    {
        line.setDelay (c.delay);
        EXPECT_EQ (line.getDelayIntegerPart(), c.expectedInt) << "delay " << c.delay;
        EXPECT_NEAR (line.getDelayFraction(), c.expectedFrac, 1.0e-6f) << "delay " << c.delay;
    }
}

TEST (DelayLine, ThiranImpulseResponseIsTheFirstOrderAllPass)
{
    // H(z) = (alpha + z^-1) / (1 + alpha z^-1), alpha = (1 - d) / (1 + d): h0 = alpha,
    // h1 = 1 - alpha^2, h[n] = -alpha h[n-1]; its delay at 0 Hz is d.
    for (const auto d : { 0.3f, 1.3f })
    {
        // A new line for each delay starts with empty filter state, which an impulse response
        // needs.
        vedra::DelayLine<float, vedra::Thiran> line (16);
        line.prepare (48000.0, 1);
        line.setDelay (d);
        const double alpha = (1.0 - d) / (1.0 + d);
        double expected = alpha;
        for (int n = 0; n < 40; ++n)
        {
            line.pushSample (0, n == 0 ? 1.0f : 0.0f);
            ASSERT_NEAR (line.popSample (0), expected, 1.0e-6) << "delay " << d << ", sample " << n;
            // Prepares the value for the next sample. The step from h0 to h1 does not follow the
            // recursion, hence the special case: for d = 0.3, alpha is about 0.5385, h1 about
            // 0.7101 and h2 about -0.3823.
            expected = n == 0 ? 1.0 - alpha * alpha : -alpha * expected;
        }
    }
}

TEST (DelayLine, ProcessDoesNotAllocate)
{
    vedra::DelayLine<float, vedra::Thiran> line (16);
    line.prepare (48000.0, 2);
    line.setDelay (1.7f);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // Created after the line, its preparation and the buffer, so that only process is measured.
    plumora::test::AllocationCounter counter;
    line.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (counter.getCount(), 0);
}
