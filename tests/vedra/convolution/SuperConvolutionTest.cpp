/*
 * Feeds a convolver seeded noise or a sine and compares its output with the exact result, which
 * includes a delay of one partition. The parameterised test takes its reference from a direct
 * convolution and sends the same input through convolve twice, in full blocks and in random
 * pieces, so accuracy and independence of the block split are checked together. The other tests
 * cover a convolver without a response and the replacement of a response during playback, where
 * the gain of the output over the delayed input shows when the fade starts and ends.
 */
#include <gtest/gtest.h>
#include "support/AllocationCounter.h"
#include "support/DirectConvolution.h"
#include "vedra/convolution/SuperConvolution.h"
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// The seed fixes the sequence, so a failing case fails again with the same samples.
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.f, 1.f);
    std::vector<float> v (length);
    for (auto& s : v)
        s = d (rng);
    return v;
}

juce::AudioBuffer<float> toBuffer (const std::vector<float>& v)
{
    juce::AudioBuffer<float> b (1, (int) v.size());
    std::copy (v.begin(), v.end(), b.getWritePointer (0));
    return b;
}

/** Runs a stereo signal (right = -left) through the convolver in blocks of at most maxBlock samples
    with random lengths (0 included) when split is set. */
std::vector<float> convolve (vedra::SuperConvolution& conv, const std::vector<float>& x, int maxBlock, bool split, unsigned seed)
{
    juce::AudioBuffer<float> buffer (2, (int) x.size());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, x[(size_t) i]);
        // Negating a float is exact, so the right output must equal the negated left bit for bit.
        // Signal leaking from one channel into the other would break that.
        buffer.setSample (1, i, -x[(size_t) i]);
    }

    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> lengths (0, maxBlock);
    juce::dsp::AudioBlock<float> all (buffer);
    for (size_t start = 0; start < all.getNumSamples();)
    {
        // A drawn length of 0 passes an empty block and leaves start where it is, so the next draw
        // carries on from the same sample. The last block is cut to what remains.
        const auto n = std::min ((size_t) (split ? lengths (rng) : maxBlock), all.getNumSamples() - start);
        conv.process (all.getSubBlock (start, n));
        start += n;
    }

    std::vector<float> y (x.size());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        y[(size_t) i] = buffer.getSample (0, i);
        EXPECT_EQ (buffer.getSample (1, i), -y[(size_t) i]) << "channels differ at sample " << i;
        // One report is enough; the rest of y then stays zero.
        if (buffer.getSample (1, i) != -y[(size_t) i])
            break;
    }
    return y;
}

struct Case
{
    int firLength, blockSize;
};

class SuperConvolutionMatchesDirect : public testing::TestWithParam<Case>
{
};

// Latency and exactness in one: sample n of the output must be sum h[k] x[n - latency - k], and
// the same bits however the blocks are split.
TEST_P (SuperConvolutionMatchesDirect, OutputEqualsLinearConvolutionDelayedByThePartitionWhateverTheSplit)
{
    const auto [firLength, blockSize] = GetParam();
    constexpr int latency = 128; // the partition at 48 kHz
    ASSERT_EQ (vedra::SuperConvolution::getPartitionSize (48000.0), latency);
    const auto h = noise ((size_t) firLength, 7u + (unsigned) firLength);
    // Long enough to go past the latency and the whole FIR with blocks to spare: 8193 taps with
    // blocks of 2048 give 16386 + 4096 + 300 = 20782 samples.
    const auto x = noise ((size_t) (2 * firLength + 2 * blockSize + 300), 11u + (unsigned) blockSize);
    auto expected = plumora::test::directConvolution (x, h);
    // The zeros in front move the exact result 128 samples later. The resize then cuts the tail
    // that the convolver has not put out when the input ends.
    expected.insert (expected.begin(), (size_t) latency, 0.0);
    expected.resize (x.size());

    double rms = 0;
    for (double v : expected)
        rms += v * v;
    rms = std::sqrt (rms / (double) expected.size());

    std::vector<float> unsplit;
    // The unsplit pass has to come first, since the split pass is compared with its result. Each
    // pass gets a new convolver, so no history carries over.
    for (bool split : { false, true })
    {
        vedra::SuperConvolution conv;
        conv.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
        conv.loadImpulseResponse (toBuffer (h));
        const auto y = convolve (conv, x, blockSize, split, 3u);
        if (! split)
            unsplit = y;
        else
            EXPECT_TRUE (y == unsplit) << "random splits changed the output bits";

        // Only the largest error is kept and reported with its position. The limit of 2e-5 of the
        // RMS is about -94 dB.
        double worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::abs (y[i] - expected[i]) > worst)
                worst = std::abs (y[i] - expected[i]), worstAt = i;

        // Single-precision FFT rounding is about 1e-6 of the output level.
        EXPECT_LT (worst / rms, 2e-5) << "FIR " << firLength << " taps, blocks of " << blockSize << (split ? " (random splits)" : "")
                                      << ": worst error " << juce::Decibels::gainToDecibels (worst / rms) << " dB re RMS at sample " << worstAt;
    }
}

// The FIR lengths include a power of two and lengths one above it, and the blocks include sizes
// just below and at the partition of 128. GoogleTest needs unique names of letters, digits and
// underscores, such as fir4097_block128.
INSTANTIATE_TEST_SUITE_P (FirLengthsAndBlockSizes, SuperConvolutionMatchesDirect,
                          testing::Values (Case { 65, 1 }, Case { 65, 64 }, Case { 65, 2048 }, Case { 1000, 3 }, Case { 1000, 127 },
                                           Case { 4097, 1 }, Case { 4097, 128 }, Case { 4097, 512 }, Case { 8192, 100 },
                                           Case { 8193, 1 }, Case { 8193, 127 }, Case { 8193, 128 }, Case { 8193, 2048 }),
                          [] (const auto& info) { return "fir" + std::to_string (info.param.firLength) + "_block" + std::to_string (info.param.blockSize); });

TEST (SuperConvolution, UnloadedConvolverPassesTheSignalThroughDelayedByThePartition)
{
    vedra::SuperConvolution conv;
    conv.prepare ({ 48000.0, 64, 2 });
    const int latency = vedra::SuperConvolution::getPartitionSize (48000.0);
    const auto x = noise (1000, 5u);
    const auto y = convolve (conv, x, 64, true, 9u);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], i < (size_t) latency ? 0.0f : x[i - (size_t) latency], 1e-6f) << "sample " << i;
}

// A new FIR fades in after it has seen a whole FIR of input, so the fade itself is the only change.
TEST (SuperConvolution, NewFirCrossfadesOverTheFadeTimeWithoutAClick)
{
    constexpr double rate = 48000.0, freq = 100.0, fadeSeconds = 0.075;
    constexpr int block = 256, firLength = 4097, half = firLength / 2;

    // A single tap in the centre makes the FIR a pure delay of 2048 samples with a gain. Old and
    // new responses share that delay, so the fade mixes signals in phase and only the gain moves,
    // from 1 to 0.5.
    auto centredDelta = [] (float gain) {
        juce::AudioBuffer<float> b (1, firLength);
        b.clear();
        b.setSample (0, half, gain);
        return b;
    };

    vedra::SuperConvolution conv;
    conv.prepare ({ rate, block, 2 });
    const int delay = half + vedra::SuperConvolution::getPartitionSize (rate);
    conv.loadImpulseResponse (centredDelta (1.0f));
    conv.setCrossfade (fadeSeconds, half);

    std::vector<float> input, output;
    juce::AudioBuffer<float> buffer (2, block);
    int n = 0, queuedAt = -1;
    auto runBlock = [&] {
        for (int i = 0; i < block; ++i, ++n)
        {
            const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * freq * n / rate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
            input.push_back (s);
        }
        conv.process (juce::dsp::AudioBlock<float> (buffer));
        for (int i = 0; i < block; ++i)
            output.push_back (buffer.getSample (0, i));
    };

    for (int b = 0; b < 40; ++b)
        runBlock();

    auto next = centredDelta (0.5f);
    {
        plumora::test::AllocationCounter allocations;
        ASSERT_TRUE (conv.queueImpulseResponse (next));
        // Taken before the next block is made, so it is the index of the first input sample
        // processed after queueing.
        queuedAt = n;
        runBlock();
        if (plumora::test::AllocationCounter::isAvailable())
            EXPECT_EQ (allocations.getCount(), 0) << "queueing and processing must not allocate";
    }
    EXPECT_EQ (next.getNumSamples(), 0) << "the response is moved into the queue";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // The new FIR needs input before it can fade in, and the fade itself takes audio, so blocks
    // keep running while the test waits. The deadline ends the loop if the convolver never becomes
    // ready.
    while (! conv.isReadyForNewImpulseResponse() && std::chrono::steady_clock::now() < deadline)
    {
        runBlock();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    ASSERT_TRUE (conv.isReadyForNewImpulseResponse()) << "load and crossfade never finished";
    for (int b = 0; b < 4; ++b)
        runBlock();

    // Gain of the output against the input delayed by the FIR's half length and the partition, where
    // the input is large.
    const double naturalStep = juce::MathConstants<double>::twoPi * freq / rate;
    double worstStep = 0;
    int fadeStart = -1, fadeEnd = -1;
    for (int i = delay + 1; i < n; ++i)
    {
        // Measured before the skip below, so steps near the sine's zero crossings, where it is
        // steepest, are included.
        worstStep = std::max (worstStep, (double) std::abs (output[(size_t) i] - output[(size_t) i - 1]));
        const float reference = input[(size_t) (i - delay)];
        // Near a zero crossing the quotient would magnify rounding. The skipped stretch is about
        // 118 samples, so a threshold can be noticed up to 2.5 ms late, which the 8 ms tolerance
        // on the fade time allows for.
        if (std::abs (reference) < 0.7f)
            continue;
        const double gain = output[(size_t) i] / reference;
        // Between gains of 1 and 0.5, the two thresholds mark 1 % and 99 % of the way. Only the
        // first crossing of each is kept.
        if (fadeStart < 0 && gain < 0.995)
            fadeStart = i;
        if (fadeEnd < 0 && gain < 0.505)
            fadeEnd = i;
    }

    EXPECT_LT (worstStep, naturalStep * 1.02 + 1e-4) << "step of " << worstStep << " against " << naturalStep << " for the sine alone";
    // 2 * half is 4096 samples, one less than the FIR's length.
    ASSERT_GT (fadeStart, queuedAt + 2 * half) << "fade began before the new engine had a whole FIR of input";
    ASSERT_GT (fadeEnd, fadeStart);
    EXPECT_NEAR ((fadeEnd - fadeStart) / rate, fadeSeconds, 0.008) << "crossfade length in seconds";
    EXPECT_NEAR (output.back() / input[(size_t) n - 1 - (size_t) delay], 0.5, 1e-3) << "gain of the new FIR";
}
} // namespace
