/*
 * Runs a look-ahead limiter on synthetic signals and checks its delay, the timing and depth of its
 * gain, its release and its output ceiling. Audio is processed in place, so a test that needs the
 * input keeps a copy and pairs input sample i with output sample i plus the latency. Some tests
 * work out the expected numbers themselves; others run two limiters, or a limiter and a slow
 * reference, on equal copies and compare the outputs. Settings are applied after prepare and
 * followed by a reset, and later changes go between two process calls, as a running effect would
 * make them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ReferenceLimiters.h"
#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "support/StressSignals.h"
#include "vedra/brickwall/LookaheadLimiter.h"

namespace
{
/** The limiter as the effect chain sets it up after its push update. */
brickwall::LookaheadLimiter makeLimiter (double sampleRate, float ceilingDb, float lookaheadMs = 5.0f)
{
    brickwall::LookaheadLimiter limiter;
    // The 512 is only the block size announced to prepare: several tests pass thousands of samples
    // in one call, so processing must not depend on blocks staying within it. The 2 fixes the
    // channel count that every buffer used with this limiter has to match.
    limiter.prepare ({ sampleRate, 512, 2 });
    limiter.setAdaptiveRelease (true);
    limiter.setCeilingDb (ceilingDb);
    limiter.setThresholdOffsetDb (0.0f);
    limiter.setClampFactor (1.0f);
    limiter.setKneeDb (5.0f);
    limiter.setLookaheadMs (lookaheadMs);
    limiter.setReleaseMs (50.0f);
    limiter.setAdaptiveAmount (0.0f);
    limiter.setStereoLink (1.0f);
    // The reset comes after the settings, so the limiter starts from them with no earlier state. A
    // test that changes the link before its first audio resets again.
    limiter.resetMainStage();
    return limiter;
}

juce::AudioBuffer<float> constant (int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}

void process (brickwall::LookaheadLimiter& limiter, juce::AudioBuffer<float>& buffer)
{
    // The block refers to the buffer's own memory, so the output overwrites the input.
    limiter.process (juce::dsp::AudioBlock<float> (buffer));
}

/** Release time constant in ms from two points of the gain's rise towards 1. */
double releaseTimeMs (const float* gain, int from, int to, double sampleRate)
{
    // While the gain g recovers, 1 - g shrinks by a factor e per time constant, so the constant is
    // the distance divided by the log of the ratio of the two gaps. At 48 kHz, a gap falling from
    // 0.5 to 0.4094 over 480 samples has a log ratio of 0.2, which gives 2400 samples or 50 ms.
    // Both gains must be below 1 and the later one higher, or the logarithm is zero or undefined.
    return (to - from) / std::log ((1.0 - gain[from]) / (1.0 - gain[to])) / sampleRate * 1000.0;
}
} // namespace

TEST (LookaheadLimiter, GainArrivesExactlyWhenTheImpulseLeavesTheDelay)
{
    struct Case { const char* what; double sampleRate; float lookaheadMs; int expectedLookahead; };
    // The expected values are the look-ahead in whole samples: 5 ms at 44.1 kHz is 220.5 and
    // becomes 220, while 20 ms at 48 kHz would be 960 but stops at the 480 samples of the delay.
    const Case cases[] = { { "5 ms at 96 kHz", 96000.0, 5.0f, 480 },
                           { "5 ms at 44.1 kHz (odd box lengths)", 44100.0, 5.0f, 220 },
                           { "look-ahead over the whole delay", 48000.0, 10.0f, 480 },
                           { "look-ahead longer than the delay is limited to it", 48000.0, 20.0f, 480 },
                           { "no look-ahead", 48000.0, 0.0f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto limiter = makeLimiter (c.sampleRate, -1.0f, c.lookaheadMs);
        // The latency is the full 10 ms delay whatever the look-ahead, for example 441 samples at
        // 44.1 kHz, so a changed look-ahead does not shift the audio. Both values are asserted
        // because the indices below are built from them.
        const auto window = limiter.getLatencySamples();
        const auto lookahead = limiter.getLookaheadSamples();
        ASSERT_EQ (window, static_cast<int> (std::ceil (0.01 * c.sampleRate)));
        ASSERT_EQ (lookahead, c.expectedLookahead);

        // A quiet pedestal makes the gain visible on both channels; the impulse sits on the left only.
        const auto pedestal = 0.01f;
        const auto ceiling = limiter.getClampLevel();
        // Twice the ceiling calls for a gain of exactly one half, so the linked right channel must
        // drop from 0.01 to 0.005 when the impulse comes out.
        const auto peak = 2.0f * ceiling;
        // With the look-ahead as long as the delay, the gain starts to move at output index
        // impulseAt itself. The extra 100 samples keep a stretch of untouched pedestal to check
        // even then.
        const auto impulseAt = window + 100;
        auto buffer = constant (impulseAt + 3 * window, pedestal);
        buffer.setSample (0, impulseAt, peak);
        process (limiter, buffer);

        const auto out = impulseAt + window;
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);
        // Outputs before index window are still the delay's initial silence, so the check starts
        // there. Exact equality is meant: the gain must be 1 until the look-ahead begins. At 96
        // kHz that is indices 960 to 1539, with the impulse leaving at 2020.
        for (int i = window; i < out - lookahead; ++i)
            ASSERT_EQ (left[i], pedestal) << "gain moved " << out - lookahead - i << " samples before the look-ahead";
        // Without look-ahead this is the same index as the impulse's exit, so the fall and the
        // full reduction have to happen on one sample.
        EXPECT_LT (right[out - lookahead], pedestal) << "gain must start falling " << lookahead << " samples early";
        EXPECT_NEAR (left[out], ceiling, 1.0e-6f) << "the impulse must leave at the ceiling, after exactly " << window << " samples";
        EXPECT_NEAR (right[out], pedestal * ceiling / peak, 1.0e-8f) << "linked channel gets the full reduction";
        EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), ceiling);
    }
}

// The lambda returns the largest difference between the right output and its own delayed input,
// which is zero as long as the left channel's peaks leave the right channel alone.
TEST (LookaheadLimiter, UnlinkedChannelsLimitIndependently)
{
    auto run = [] (float link)
    {
        // The chain's order: the link is applied, then the limiter is reset.
        auto limiter = makeLimiter (48000.0, -1.0f);
        limiter.setStereoLink (link);
        limiter.resetMainStage();
        juce::AudioBuffer<float> buffer (2, 9600);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Only the left channel ever needs limiting: its spikes of 1.5 are above the -1 dB
            // ceiling of about 0.891, while the right sine stays at 0.1.
            buffer.setSample (0, i, i % 1000 == 500 ? 1.5f : 0.0f);
            buffer.setSample (1, i, 0.1f * std::sin (0.05f * i));
        }
        auto input = buffer;
        process (limiter, buffer);
        double worst = 0.0;
        // The loop ends one latency before the end of the buffer so that the output index stays
        // inside it: 480 samples at 48 kHz, which leaves 9120 pairs.
        for (int i = 0; i + limiter.getLatencySamples() < buffer.getNumSamples(); ++i)
            worst = std::max (worst, std::abs ((double) buffer.getSample (1, i + limiter.getLatencySamples()) - input.getSample (1, i)));
        return worst;
    };

    EXPECT_EQ (run (0.0f), 0.0) << "link 0: the right channel must come out as its delayed input";
    // A spike of 1.5 needs a gain of about 0.594, which takes up to 0.04 off the 0.1 sine, so 0.01
    // separates shared reduction from rounding with room to spare.
    EXPECT_GT (run (1.0f), 0.01) << "link 1: the right channel must share the left's reduction";
}

TEST (LookaheadLimiter, SharedLinkedGainMatchesPerChannelGainsAndHandsOverWhenUnlinked)
{
    // Fully linked channels share one gain recursion; leaving the link once before any audio makes a
    // limiter run every channel's own recursion instead. Both must give the same output (up to the
    // rounding of target = g + (min - g) * 1), also after the link is loosened mid-stream.
    const double fs = 48000.0;
    auto shared = makeLimiter (fs, -1.0f);
    auto perChannel = makeLimiter (fs, -1.0f);
    perChannel.setStereoLink (0.5f);
    perChannel.setStereoLink (1.0f);
    for (auto* l : { &shared, &perChannel })
        l->setAdaptiveAmount (0.6f);

    auto a = plumora::test::StressSignals::musicLike (24000, fs, 21u);
    // The boost drives the signal into the limiter; with the gain resting at 1, both recursions
    // would agree without proving anything.
    a.applyGain (2.5f);
    auto b = a;
    juce::dsp::AudioBlock<float> blockA (a), blockB (b);
    shared.process (blockA.getSubBlock (0, 12000));
    perChannel.process (blockB.getSubBlock (0, 12000));
    // From here each channel needs a gain state of its own. The shared limiter has to hand its one
    // state to both channels, or its output would part from the other limiter's after sample
    // 12000.
    shared.setStereoLink (0.0f);
    perChannel.setStereoLink (0.0f);
    shared.process (blockA.getSubBlock (12000));
    perChannel.process (blockB.getSubBlock (12000));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
}

TEST (LookaheadLimiter, ReleaseFollowsTheReleaseTime)
{
    struct Case { const char* what; bool adaptive; int burstMs; double lowMs, highMs; };
    // With a release R of 50 ms, the fixed case allows one percent either way, R/4 is 12.5 ms and
    // 3R is 150 ms. The adaptive ranges are wide because the time constant itself drifts while it
    // is being measured.
    const Case cases[] = { { "fixed release", false, 200, 49.5, 50.5 },
                           { "adaptive, brief light reduction: near R/4", true, 0, 12.5, 20.0 },
                           { "adaptive, sustained heavy reduction: near 3R", true, 300, 110.0, 150.5 } };
    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto limiter = makeLimiter (fs, -1.0f);
        limiter.setAdaptiveRelease (c.adaptive);

        const auto pedestal = 0.01f;
        const auto start = 1000;
        // A burst of 0 ms still gets one sample, the shortest reduction there can be; 200 ms at 48
        // kHz is 9600 samples.
        const auto burstLength = std::max (1, static_cast<int> (c.burstMs * 0.001 * fs));
        auto buffer = constant (start + burstLength + static_cast<int> (0.5 * fs), pedestal);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch) + start, 2.0f * limiter.getClampLevel(), burstLength);
        process (limiter, buffer);

        std::vector<float> gain (static_cast<size_t> (buffer.getNumSamples()));
        // Dividing by the pedestal turns the output into the gain, but only where the delayed
        // input is the pedestal. During the burst the quotient is far above 1, so the measurement
        // must not reach back into it.
        for (size_t i = 0; i < gain.size(); ++i)
            gain[i] = buffer.getSample (1, static_cast<int> (i)) / pedestal;

        // Measure over the first part of the rise, once the look-ahead smoothing has passed.
        const auto released = start + burstLength + limiter.getLatencySamples() + 2 * limiter.getLookaheadSamples();
        // The last burst sample has left after the latency, and two look-aheads more let the
        // smoothing settle. In the fixed case that is 1000 + 9600 + 480 + 480 = 11560, and the
        // rise is read from there over the next 480 samples.
        const auto timeMs = releaseTimeMs (gain.data(), released, released + static_cast<int> (0.01 * fs), fs);
        EXPECT_GE (timeMs, c.lowMs);
        EXPECT_LE (timeMs, c.highMs);
    }
}

TEST (LookaheadLimiter, HoldsTheClampLevelOnStressSignalsWhileTheLookaheadChanges)
{
    const double fs = 96000.0;
    for (auto& signal : plumora::test::StressSignals::all (static_cast<int> (0.5 * fs), fs))
    {
        SCOPED_TRACE (signal.name);
        auto limiter = makeLimiter (fs, -1.0f);
        signal.buffer.applyGain (2.0f);
        juce::dsp::AudioBlock<float> block (signal.buffer);
        // The list steps down, up, to zero and back, so the level has to hold through each change
        // while peaks are already inside the delay.
        const float lookaheads[] = { 5.0f, 2.0f, 8.0f, 0.0f, 5.0f };
        const auto part = block.getNumSamples() / 5;
        for (size_t k = 0; k < 5; ++k)
        {
            limiter.setLookaheadMs (lookaheads[k]);
            // The last part takes whatever the division by five leaves over, so no tail goes
            // unprocessed.
            limiter.process (block.getSubBlock (k * part, k == 4 ? block.getNumSamples() - 4 * part : part));
        }
        EXPECT_LE (signal.buffer.getMagnitude (0, signal.buffer.getNumSamples()), limiter.getClampLevel());
        // A gain below 1 shows that the limiter really worked, so the level was not kept merely
        // because the signal was quiet.
        EXPECT_LT (limiter.getGainMeter(), 1.0f);
    }
}

TEST (LookaheadLimiter, SameOutputInAnyBlockSplitAndNoAllocation)
{
    const double fs = 48000.0;
    auto whole = plumora::test::StressSignals::musicLike (24000, fs, 5u);
    whole.applyGain (2.0f);
    auto split = whole;

    auto first = makeLimiter (fs, -0.3f);
    first.setAdaptiveAmount (0.7f);
    auto second = makeLimiter (fs, -0.3f);
    second.setAdaptiveAmount (0.7f);

    {
        // The counter lives only in this scope, after the buffers and limiters have been built, so
        // their own allocations are not counted. The second limiter does not get the repeated
        // reset and look-ahead setting, so the exact comparison also shows that repeating them
        // changes nothing.
        plumora::test::AllocationCounter counter;
        first.resetMainStage();
        first.setLookaheadMs (5.0f);
        first.process (juce::dsp::AudioBlock<float> (whole));
        EXPECT_EQ (counter.getCount(), 0) << "reset, settings or process allocated";
    }
    // Every gain, delay and smoothing state has to carry over from one call to the next, whatever
    // the block length; the comparison below allows no rounding difference.
    plumora::test::RandomBlockSplitter (9, 700).process (juce::dsp::AudioBlock<float> (split), [&] (const juce::dsp::AudioBlock<float>& b) { second.process (b); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (c, i), split.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (LookaheadLimiter, NonFiniteInputCannotCorruptTheGain)
{
    const double fs = 48000.0;
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (auto poison : poisons)
    {
        auto clean = plumora::test::StressSignals::musicLike (9600, fs, 2u);
        // The copy is made after this zero is written, so the two signals differ in that one
        // sample. Equal outputs then mean that a non-finite sample is treated exactly as silence.
        // A NaN that got through would also fail the comparison, since NaN equals nothing.
        clean.setSample (0, 1000, 0.0f);
        auto poisoned = clean;
        poisoned.setSample (0, 1000, poison);

        auto reference = makeLimiter (fs, -1.0f);
        auto limiter = makeLimiter (fs, -1.0f);
        process (reference, clean);
        process (limiter, poisoned);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < clean.getNumSamples(); ++i)
                ASSERT_EQ (poisoned.getSample (c, i), clean.getSample (c, i)) << poison << " at channel " << c << ", sample " << i;
    }
}

TEST (LookaheadLimiter, MatchesTheSampleBySampleReferenceOnStressSignalsInAnyBlockSplit)
{
    // The chunked passes must give what one sample at a time through every step gives, up to float
    // rounding, while the look-ahead changes (and, for linked cases, the link is loosened) mid-stream.
    struct Case { const char* what; double sampleRate; int channels; float link; bool adaptive; float amount, kneeDb, ceilingDb; };
    // Only the cases with a link of 1 are loosened mid-stream; the others keep their link, so both
    // the shared and the per-channel gain paths are compared with the reference.
    const Case cases[] = { { "the chain's settings: linked stereo at 96 kHz", 96000.0, 2, 1.0f, true, 0.5f, 5.0f, -1.0f },
                           { "unlinked stereo at 44.1 kHz", 44100.0, 2, 0.0f, true, 1.0f, 5.0f, -0.1f },
                           { "half-linked three channels, fixed release, hard knee", 48000.0, 3, 0.5f, false, 0.0f, 0.0f, -6.0f },
                           { "mono at 22.05 kHz", 22050.0, 1, 1.0f, true, 0.3f, 5.0f, -1.0f },
                           { "linked stereo at 192 kHz", 192000.0, 2, 1.0f, true, 0.7f, 3.0f, -1.0f } };
    const float lookaheads[] = { 5.0f, 2.0f, 8.0f, 0.0f, 5.0f };
    const auto tolerance = 1.0e-6f; // a few float roundings at full scale

    using plumora::test::reference::Split;
    for (const auto& c : cases)
        for (auto& signal : plumora::test::StressSignals::all (static_cast<int> (0.1 * c.sampleRate), c.sampleRate))
            for (auto split : { Split::whole, Split::random, Split::singleSamples })
            {
                SCOPED_TRACE (std::string (c.what) + ", " + signal.name + ", split " + std::to_string (static_cast<int> (split)));
                juce::AudioBuffer<float> input (c.channels, signal.buffer.getNumSamples());
                // The stress signals supply two channels, so a third one reuses the first with a
                // gain of -1.5 instead of 2 and does not simply repeat it. Equal start and end
                // gains make the ramp a plain scaled copy.
                for (int ch = 0; ch < c.channels; ++ch)
                    input.copyFromWithRamp (ch, 0, signal.buffer.getReadPointer (ch % 2), input.getNumSamples(), ch < 2 ? 2.0f : -1.5f, ch < 2 ? 2.0f : -1.5f);
                input.setSample (0, input.getNumSamples() / 3, std::numeric_limits<float>::quiet_NaN());

                // A life at another rate first: nothing of it may be left after prepare.
                brickwall::LookaheadLimiter limiter;
                limiter.prepare ({ 192000.0, 512, 3 });
                auto warm = plumora::test::StressSignals::musicLike (2000, 192000.0, 3u);
                limiter.process (juce::dsp::AudioBlock<float> (warm));
                limiter.prepare ({ c.sampleRate, 512, static_cast<juce::uint32> (c.channels) });
                plumora::test::reference::LookaheadLimiter reference (c.sampleRate, c.channels);

                // A generic lambda gives both types the same calls in the same order, ending with
                // the reset, so a difference in output cannot come from the setup.
                auto set = [&] (auto& l)
                {
                    l.setAdaptiveRelease (c.adaptive);
                    l.setCeilingDb (c.ceilingDb);
                    l.setThresholdOffsetDb (0.3f);
                    l.setClampFactor (0.98f);
                    l.setKneeDb (c.kneeDb);
                    l.setLookaheadMs (lookaheads[0]);
                    l.setReleaseMs (50.0f);
                    l.setAdaptiveAmount (c.amount);
                    l.setStereoLink (c.link);
                    l.resetMainStage();
                };
                set (limiter);
                set (reference);

                auto expected = input, out = input;
                const auto part = static_cast<size_t> (input.getNumSamples() / 5);
                std::vector<float> expectedMeters, meters;
                auto run = [&] (auto& l, juce::AudioBuffer<float>& buffer, std::vector<float>& gainMeters)
                {
                    size_t change = 1;
                    // Settings change only between blocks, at the first block starting at or after
                    // the next fifth, and at most one change is made per block. With 9600 samples
                    // a fifth is 1920, so the second change waits for a block starting at 3840 or
                    // later. Long blocks therefore see fewer changes, but both limiters see the
                    // same ones.
                    plumora::test::reference::feed (juce::dsp::AudioBlock<float> (buffer), split, [&] (const juce::dsp::AudioBlock<float>& b, size_t start)
                    {
                        if (change < 5 && start >= change * part)
                        {
                            l.setLookaheadMs (lookaheads[change]);
                            if (change == 2 && c.link == 1.0f)
                                l.setStereoLink (0.3f);
                            ++change;
                        }
                        l.process (b);
                        gainMeters.push_back (l.getGainMeter());
                    });
                };
                run (reference, expected, expectedMeters);
                run (limiter, out, meters);

                // A fatal failure inside a helper only leaves the helper. This wrapper ends the
                // test as well, so one mismatch does not repeat through all the remaining
                // combinations.
                ASSERT_NO_FATAL_FAILURE (plumora::test::reference::expectMatchesReference (out, expected, meters, expectedMeters, c.channels, tolerance));
            }
}
