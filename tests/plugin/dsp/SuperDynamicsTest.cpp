/*
 * Checks SuperDynamics against values obtained outside it: levels worked out by hand, a closed
 * formula for the time constants, and a second, unlinked instance driven by hand. Audio goes in by
 * two routes, process for a block changed in place and processGain for the gain of one sample on
 * one channel. Both advance the detector and smoother state, so the number and order of calls
 * matter, and the tests build a fresh instance for each case. Several tests use a hard limit far
 * below the signal as a probe: the gain is then threshold over level, so the detected level can be
 * read back from it.
 */
#include <gtest/gtest.h>

#include "plugin/dsp/SuperDynamics.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <random>

namespace
{
using Mode = SuperDynamics::Mode;
constexpr double twoPi = 6.283185307179586;

// The casts are required: brace initialisation refuses to narrow an int to the unsigned fields of
// ProcessSpec.
juce::dsp::ProcessSpec makeSpec (double rate, int blockSize, int channels)
{
    return { rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels) };
}

// Ten times the log of the mean square, so a sine peaking at 1 reads -3.01 dB, not 0. n must be
// positive, and a run of zeros gives minus infinity.
double rmsDb (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (sum / n);
}

// Gain for a single zero sample on a new instance. The range is left at its default, and the
// silence test's expected 1e6 and 1e-6 rest on that default being 120 dB.
float silentGain (Mode mode)
{
    SuperDynamics dynamics;
    dynamics.prepare (makeSpec (48000.0, 64, 1));
    dynamics.setMode (mode);
    dynamics.setThresholdDb (-20.0f);
    dynamics.setRatio (4.0f);
    dynamics.setKneeDb (6.0f);
    return dynamics.processGain (0, 0.0f);
}
} // namespace

// Output level of a steady 1 kHz sine (RMS detection with a long window, no ballistics) against levels worked
// out by hand from the transfer curves. Each row names the branch of the curve it checks.
TEST (SuperDynamics, StaticCurvesFollowTheTransferFunctions)
{
    struct Case
    {
        const char* what;
        Mode mode;
        float thresholdDb, ratio, kneeDb, rangeDb;
        bool autoMakeup;
        // Both levels are RMS values in dB, matching the RMS detector and rmsDb; the peak of the
        // sine is 3.01 dB higher.
        double inDb, expectedOutDb;
    };
    // The knee reaches kneeDb to either side of the threshold, and at its centre the gain is (1 -
    // slope) * kneeDb / 4: 0.75 * 6 / 4 = 1.125 dB for a 4:1 compressor, 1.5 dB for a limiter.
    // Half make-up at -20 dB and 4:1 is 0.75 * 20 / 2 = 7.5 dB, which takes -17.5 back to -10. The
    // capped expander row would reach -80 + 60 * 4 = 160 dB; its 200 dB range is wide enough that
    // the 120 dB cap decides, not the range.
    const Case cases[] = {
        { "compressor below the knee is identity", Mode::downwardCompressor, -20, 4, 6, 120, false, -30, -30 },
        { "compressor knee centre", Mode::downwardCompressor, -20, 4, 6, 120, false, -20, -21.125 },
        { "compressor above the knee follows 1/R", Mode::downwardCompressor, -20, 4, 6, 120, false, -10, -17.5 },
        { "hard knee just above threshold", Mode::downwardCompressor, -20, 4, 0, 120, false, -19, -19.75 },
        { "hard knee just below threshold", Mode::downwardCompressor, -20, 4, 0, 120, false, -21, -21 },
        { "ratio above 10000 is a hard limit, clamped by range", Mode::downwardCompressor, -60, 1e5f, 0, 20, false, -10, -30 },
        { "compressor auto make-up restores half the loss", Mode::downwardCompressor, -20, 4, 0, 120, true, -10, -10 },
        { "upward compressor lifts quiet signals by 1/R", Mode::upwardCompressor, -20, 4, 6, 120, false, -40, -25 },
        { "upward compressor knee centre", Mode::upwardCompressor, -20, 4, 6, 120, false, -20, -18.875 },
        { "upward compressor above the knee is identity", Mode::upwardCompressor, -20, 4, 6, 120, false, -10, -10 },
        { "expander pushes quiet signals down by R", Mode::downwardExpander, -20, 2, 6, 120, false, -30, -40 },
        { "expander knee centre", Mode::downwardExpander, -20, 2, 6, 120, false, -20, -21.5 },
        { "expander above the knee is identity", Mode::downwardExpander, -20, 2, 6, 120, false, -10, -10 },
        { "upward expander below the knee is identity", Mode::upwardExpander, -20, 2, 6, 120, false, -30, -30 },
        { "upward expander knee centre", Mode::upwardExpander, -20, 2, 6, 120, false, -20, -18.5 },
        { "upward expander above the knee follows R", Mode::upwardExpander, -20, 2, 6, 120, false, -10, 0 },
        { "upward expander output capped at 120 dB", Mode::upwardExpander, -80, 4, 0, 200, false, -20, 120 },
        { "limiter above the knee holds the threshold", Mode::limiter, -20, 4, 6, 120, false, -10, -20 },
        { "limiter knee centre", Mode::limiter, -20, 4, 6, 120, false, -20, -21.5 },
        { "limiter auto make-up restores the whole loss", Mode::limiter, -20, 4, 0, 120, true, -10, 0 },
        { "ratio 1: compressor unity", Mode::downwardCompressor, -20, 1, 6, 120, false, -10, -10 },
        { "ratio 1: upward compressor unity", Mode::upwardCompressor, -20, 1, 6, 120, false, -40, -40 },
        { "ratio 1: expander unity", Mode::downwardExpander, -20, 1, 6, 120, false, -30, -30 },
        { "ratio 1: upward expander unity", Mode::upwardExpander, -20, 1, 6, 120, false, -10, -10 },
        { "ratio 1: limiter unity", Mode::limiter, -20, 1, 6, 120, false, -10, -10 },
    };

    constexpr double rate = 48000.0;
    // A 1 kHz cycle is 48 samples here, so 4800 samples hold whole cycles and the measured RMS has
    // no error from a partial one.
    constexpr int length = 24000, measured = 4800; // the last 100 cycles, after the detector settled
    for (const auto& c : cases)
    {
        SuperDynamics dynamics;
        dynamics.prepare (makeSpec (rate, length, 1));
        dynamics.setMode (c.mode);
        dynamics.setThresholdDb (c.thresholdDb);
        dynamics.setRatio (c.ratio);
        dynamics.setKneeDb (c.kneeDb);
        dynamics.setRangeDb (c.rangeDb);
        dynamics.setAutoMakeup (c.autoMakeup);
        dynamics.setRmsDetection (true);
        // A window this long flattens the ripple of the squared sine, so the curve sees one steady
        // level and the output stays a scaled sine.
        dynamics.setRmsWindowMs (200.0f);
        // Zero times make the smoother follow its input at once, which leaves the detector as the
        // only thing that has to settle.
        dynamics.setAttackMs (0.0f);
        dynamics.setReleaseMs (0.0f);

        juce::AudioBuffer<float> buffer (1, length);
        // The square root of two turns the RMS level into a peak: -20 dB is 0.1 RMS and a peak of
        // 0.1414.
        const double amplitude = std::sqrt (2.0) * std::pow (10.0, c.inDb / 20.0);
        for (int i = 0; i < length; ++i)
            buffer.setSample (0, i, static_cast<float> (amplitude * std::sin (twoPi * 1000.0 * i / rate)));
        // The block refers to the buffer's own memory, so after process the buffer holds the
        // output.
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics.process (block);

        const double outDb = rmsDb (buffer.getReadPointer (0, length - measured), measured);
        EXPECT_NEAR (outDb, c.expectedOutDb, 0.03) << c.what << ": input " << c.inDb << " dB";
    }
}

// Covers the level of zero, whose logarithm is not finite, and channel indices outside the
// prepared range.
TEST (SuperDynamics, SilenceGivesTheRangeLimitedGainOfEachCurve)
{
    // L = -300 dB: the downward curves leave it alone, the upward compressor lifts by +range, the expander cuts
    // by -range.
    EXPECT_FLOAT_EQ (silentGain (Mode::downwardCompressor), 1.0f);
    EXPECT_FLOAT_EQ (silentGain (Mode::limiter), 1.0f);
    EXPECT_FLOAT_EQ (silentGain (Mode::upwardExpander), 1.0f);
    // At 4:1 the curve asks for -20 + (-280) / 4 = -90 dB, a lift of 210 dB, which the range cuts
    // to 120 dB, a factor of 1e6.
    EXPECT_NEAR (silentGain (Mode::upwardCompressor), 1.0e6f, 1.0e6f * 1.0e-5f);
    // The curve would go to -20 - 280 * 4 = -1140 dB; the range stops the cut at 120 dB, a factor
    // of 1e-6.
    EXPECT_NEAR (silentGain (Mode::downwardExpander), 1.0e-6f, 1.0e-6f * 1.0e-5f);

    SuperDynamics mono;
    mono.prepare (makeSpec (48000.0, 64, 1));
    // With these settings a full-scale input has a steady gain of -36 dB on a prepared channel, so
    // a gain of 1 shows that the index was turned away rather than processed.
    mono.setThresholdDb (-40.0f);
    mono.setRatio (10.0f);
    EXPECT_FLOAT_EQ (mono.processGain (1, 1.0f), 1.0f) << "a channel that was not prepared";
    EXPECT_FLOAT_EQ (mono.processGain (-1, 1.0f), 1.0f) << "a negative channel";
}

// The smoother is measured through the gain of a DC step into a hard limit 40 dB down (gain = 0.01 / level):
// from the gain the smoothed quantity of each smoothing point is recovered, and its step-by-step ratio towards
// the target is the coefficient.
TEST (SuperDynamics, AttackAndReleaseCoefficientsMatchTheirTimeConstants)
{
    using Point = SuperDynamics::SmoothingPoint;
    // Describes how to see one smoothing point from outside: quantity turns a gain back into the
    // smoothed value, reset is that value on a new instance, and the two targets are where it
    // heads for inputs of 1 and 0.
    struct Smoother
    {
        Point point;
        double (*quantity) (double gain);
        double reset, attackTarget, releaseTarget;
    };
    // For an input of 1 the limit at -40 dB gives a gain of 0.01, hence the attack targets: level
    // 1, gain -40 dB, linear gain 0.01. These lambdas capture nothing, which is what lets them
    // convert to plain function pointers.
    const Smoother smoothers[] = {
        { Point::level, [] (double gain) { return 0.01 / gain; }, 0.0, 1.0, 0.0 },
        { Point::gainDb, [] (double gain) { return 20.0 * std::log10 (gain); }, 0.0, -40.0, 0.0 },
        { Point::linearGain, [] (double gain) { return gain; }, 1.0, 0.01, 1.0 },
    };
    struct Case { double rate; float attackMs, releaseMs; };
    // The last row has zero times: the target must be reached in the first step, a coefficient of
    // 0.
    const Case cases[] = { { 48000.0, 1.0f, 100.0f }, { 44100.0, 10.0f, 250.0f }, { 192000.0, 0.5f, 30.0f }, { 96000.0, 0.0f, 0.0f } };
    // The coefficient is the share of the remaining distance kept per sample: 1 ms at 48 kHz gives
    // exp(-2 pi / 48) = 0.877.
    const auto expected = [] (double rate, float ms) { return ms <= 0.0f ? 0.0 : std::exp (-twoPi * 1000.0 / (rate * ms)); };

    for (const auto& smoother : smoothers)
    {
        for (const auto& c : cases)
        {
            SuperDynamics dynamics;
            dynamics.prepare (makeSpec (c.rate, 64, 1));
            dynamics.setSmoothingPoint (smoother.point);
            dynamics.setThresholdDb (-40.0f);
            dynamics.setRatio (1.0e6f);
            dynamics.setAttackMs (c.attackMs);
            dynamics.setReleaseMs (c.releaseMs);

            // Ratios are read while the remaining distance is well above single-precision noise.
            const auto measure = [&] (float input, double start, double target, float ms, const char* phase)
            {
                // The first ratio needs the true starting state, so start must be what the
                // smoother holds when measure is called.
                double previous = start;
                for (int i = 0; i < 40; ++i)
                {
                    const double gain = dynamics.processGain (0, input);
                    // During attack the level must clear 0.01 on its first step for this not to
                    // end the loop: the slowest row, 10 ms at 44.1 kHz, moves from 0 to 0.0141,
                    // just above it.
                    if (smoother.point == Point::level && gain >= 1.0)
                        break; // the level fell below the threshold, where the gain no longer shows it
                    const double q = smoother.quantity (gain);
                    EXPECT_NEAR ((q - target) / (previous - target), expected (c.rate, ms), 5.0e-4)
                        << phase << " " << ms << " ms at " << c.rate << " Hz, smoothing point " << static_cast<int> (smoother.point)
                        << ", sample " << i;
                    previous = q;
                    // Also ends the zero-time rows after one step, where the next ratio would
                    // divide by a distance of about zero.
                    if (std::abs ((q - target) / (start - target)) < 0.05)
                        break;
                }
            };
            measure (1.0f, smoother.reset, smoother.attackTarget, c.attackMs, "attack");
            // The attack measurement may stop far from its target: after 40 steps of 10 ms at 44.1
            // kHz, 57 % of the distance is left. Holding the input lets the state arrive, since
            // the release measurement takes the attack target as its start.
            for (int i = 0; i < 400000; ++i)
                dynamics.processGain (0, 1.0f);
            measure (0.0f, smoother.attackTarget, smoother.releaseTarget, c.releaseMs, "release");
        }
    }
}

// RMS in dB averages the level in dB (a geometric mean); in power it averages the square. Samples alternating
// between -20 dB and 0 dB read -10 dB in the first case and 10 log10((0.01 + 1) / 2) = -2.97 dB in the second.
TEST (SuperDynamics, RmsDetectionAveragesInPowerOrInDecibels)
{
    for (const bool inDb : { true, false })
    {
        SuperDynamics dynamics;
        dynamics.prepare (makeSpec (48000.0, 64, 1));
        dynamics.setThresholdDb (-40.0f);
        dynamics.setRatio (1.0e6f);
        // Without ballistics the gain depends on the averaging detector alone.
        dynamics.setAttackMs (0.0f);
        dynamics.setReleaseMs (0.0f);
        dynamics.setRmsDetection (true);
        dynamics.setRmsInDecibels (inDb);
        dynamics.setRmsWindowMs (200.0f);
        float gain = 1.0f;
        // The quieter samples are negative, so the detector must also ignore the sign. Two seconds
        // are far longer than the window, and the gain of the last sample is the one judged.
        for (int i = 0; i < 96000; ++i)
            gain = dynamics.processGain (0, i % 2 == 0 ? -0.1f : 1.0f);
        // The limit holds the output at 0.01, so 0.01 / gain is the detected level: a reading of
        // -10 dB corresponds to a gain of -30 dB.
        EXPECT_NEAR (20.0 * std::log10 (0.01 / gain), inDb ? -10.0 : -2.97, 0.02) << (inDb ? "dB average" : "power average");
    }
}

// Each channel's gain must be the gain of its own detector fed x + (m - x) * |link|, with m the channels' mean
// (positive link) or their largest magnitude (negative link). The reference feeds those side chains by hand.
TEST (SuperDynamics, StereoLinkBlendsTheSideChains)
{
    constexpr double rate = 48000.0;
    constexpr int length = 4096;
    juce::AudioBuffer<float> input (2, length);
    // A fixed seed keeps the input the same from run to run.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    for (int i = 0; i < length; ++i)
    {
        // A sine against unrelated noise makes the mean, the larger magnitude and the channel
        // itself differ, so a wrong blend shows up in the gains.
        input.setSample (0, i, 0.8f * static_cast<float> (std::sin (twoPi * 220.0 * i / rate)));
        input.setSample (1, i, noise (random));
    }

    // Shared by both instances so that only the link can differ. rate and length need no capture
    // because they are constants used by value.
    const auto configure = [] (SuperDynamics& d, float link)
    {
        d.prepare (makeSpec (rate, length, 2));
        d.setThresholdDb (-24.0f);
        d.setRatio (4.0f);
        d.setKneeDb (6.0f);
        d.setAttackMs (1.0f);
        d.setReleaseMs (50.0f);
        d.setGainFilterEnabled (true);
        d.setGainFilterCutoffHz (100.0f);
        d.setStereoLink (link);
    };

    for (const float link : { 1.0f, 0.5f, 0.0f, -0.5f, -1.0f })
    {
        SuperDynamics dynamics, reference;
        configure (dynamics, link);
        // With no link this instance detects each channel from exactly the value it is handed, so
        // the blend can be formed outside it.
        configure (reference, 0.0f);
        juce::AudioBuffer<float> output (input);
        juce::dsp::AudioBlock<float> block (output);
        dynamics.process (block);

        int mismatches = 0;
        double worstGainDifference = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const float l = input.getSample (0, i), r = input.getSample (1, i);
            // For a link of 0 this takes the magnitude branch, which has no effect because the
            // target is then multiplied by zero.
            const float target = link > 0.0f ? 0.5f * (l + r) : juce::jmax (std::abs (l), std::abs (r));
            float gains[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = input.getSample (ch, i);
                // For l = 0.8, r = 0.2 and link 0.5 the target is 0.5 and the left side chain
                // 0.65; with link -0.5 the target is 0.8 and the right side chain 0.5. The call
                // advances that channel's state, so it must happen once per sample, in time order.
                gains[ch] = reference.processGain (ch, x + (target - x) * std::abs (link));
                const double difference = std::abs (output.getSample (ch, i) - x * gains[ch]);
                worstGainDifference = std::max (worstGainDifference, difference);
                // Mismatches are counted and reported once per link, since a wrong blend would
                // otherwise print thousands of failures.
                mismatches += difference > 1.0e-6 ? 1 : 0;
            }
            // x + (target - x) can round differently for the two channels, so their gains are
            // compared to within a few float steps, not bit for bit.
            if (link == 1.0f)
                EXPECT_FLOAT_EQ (gains[0], gains[1]) << "full link must give both channels one gain, sample " << i;
        }
        EXPECT_EQ (mismatches, 0) << "link " << link << ": worst sample difference " << worstGainDifference;
    }
}

// A whole block, random splits (including empty and single-sample blocks) and a block longer than the prepared
// size must give the same output, without touching the heap.
TEST (SuperDynamics, BlockSplitsAgreeAndNeverAllocate)
{
    constexpr double rate = 96000.0;
    constexpr int length = 3000, preparedBlock = 256;
    juce::AudioBuffer<float> input (2, length);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, uniform (random) * static_cast<float> (0.5 + 0.5 * std::sin (twoPi * 3.0 * i / length)));

    // Runs the shared input through a new instance in blocks of the given sizes, which must add up
    // to no more than length.
    const auto run = [&] (std::vector<int> splits)
    {
        SuperDynamics dynamics;
        dynamics.applyPushStageConfiguration (SuperDynamics::PushStage::first);
        dynamics.prepare (makeSpec (rate, preparedBlock, 2));
        dynamics.setThresholdDb (-12.0f);
        dynamics.setRatio (3.0f);
        dynamics.setAttackMs (2.0f);
        dynamics.setReleaseMs (40.0f);
        juce::AudioBuffer<float> output (input);
        juce::dsp::AudioBlock<float> block (output);
        // Created after the output copy and prepare, which may allocate, so that the count covers
        // the processing loop.
        plumora::test::AllocationCounter counter;
        size_t start = 0;
        for (const int n : splits)
        {
            // An empty block still makes a call here, and it must leave the state untouched for
            // the outputs to agree.
            dynamics.process (block.getSubBlock (start, static_cast<size_t> (n)));
            start += static_cast<size_t> (n);
        }
        EXPECT_EQ (counter.getCount(), 0) << "heap allocations while processing";
        return output;
    };

    const auto whole = run ({ 1000, 1000, 1000 }); // longer than the prepared block: processed in pieces
    std::vector<int> splits;
    // Both ends are included, so sizes run from an empty block to a full prepared one.
    std::uniform_int_distribution<int> size (0, preparedBlock);
    for (int left = length; left > 0;)
    {
        // Every fifth split, starting with the second, is a single sample, a size the random draw
        // would seldom give. The min makes the last split end exactly at length; an empty split
        // leaves the remainder as it was and the loop draws again.
        const int n = std::min (left, splits.size() % 5 == 1 ? 1 : size (random));
        splits.push_back (n);
        left -= n;
    }
    // The samples must be equal with no tolerance, so neither the rounding nor the state may
    // depend on where a block ends.
    const auto split = run (splits);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// The first push stage detects RMS, the second peaks, and both link the channels. A 1 kHz sine peaking at
// -10 dBFS (RMS -13 dB) on the left, half of it on the right: the linked side chain is 0.75 of the left, RMS
// -15.5 dB and peak -12.5 dB, so a hard limit at -30 dB takes 14.5 dB off in the first stage and 17.5 dB in the
// second, the same on both sides.
TEST (SuperDynamics, PushStagesDetectRmsAndPeakWithLinkedChannels)
{
    struct Case { SuperDynamics::PushStage stage; float attackMs, releaseMs; double expectedDb; };
    // The second stage gets no attack time and a long release so that it holds the peak: rectified
    // peaks come every 24 samples, and over that time a 1000 ms release lets the level fall by
    // only about 0.3 %. The expected levels are -13 - 14.5 and -13 - 17.5 dB.
    const Case cases[] = { { SuperDynamics::PushStage::first, 2.0f, 50.0f, -27.5 }, { SuperDynamics::PushStage::second, 0.0f, 1000.0f, -30.5 } };
    constexpr double rate = 48000.0;
    constexpr int length = 48000, measured = 4800;
    for (const auto& c : cases)
    {
        SuperDynamics dynamics;
        dynamics.applyPushStageConfiguration (c.stage);
        dynamics.prepare (makeSpec (rate, 512, 2));
        dynamics.setThresholdDb (-30.0f);
        dynamics.setRatio (1.0e6f);
        dynamics.setAttackMs (c.attackMs);
        dynamics.setReleaseMs (c.releaseMs);

        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
        {
            const auto x = static_cast<float> (std::pow (10.0, -0.5) * std::sin (twoPi * 1000.0 * i / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.5f * x);
        }
        juce::dsp::AudioBlock<float> block (buffer);
        // 48000 is not a multiple of 512, so the last block has only 384 samples.
        for (size_t start = 0; start < static_cast<size_t> (length); start += 512)
            dynamics.process (block.getSubBlock (start, juce::jmin<size_t> (512, static_cast<size_t> (length) - start)));

        const int stage = c.stage == SuperDynamics::PushStage::first ? 1 : 2;
        EXPECT_NEAR (rmsDb (buffer.getReadPointer (0, length - measured), measured), c.expectedDb, 0.2) << "push stage " << stage;
        // Halving a float is exact, so with one common gain the right output is exactly half the
        // left. Checking from sample 0 covers the settling part too, not just the steady end.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (0.5f * buffer.getSample (0, i), buffer.getSample (1, i)) << "push stage " << stage << ": unequal gains at sample " << i;
    }
}

// The expected values are the clip applied to the raw input, so the default threshold and ratio
// have to leave these single samples at unity gain before it.
TEST (SuperDynamics, OutputClipLimitsByMode)
{
    struct Case { const char* what; Mode mode; bool softClip; float x, expected; };
    // The soft clip setting matters only for the limiter: the expander row sets it and still
    // expects a plain 1, and the last compressor row sets it and expects 1.5 unchanged. erf(0.5)
    // is about 0.52, so the soft curve acts well below full scale.
    const Case cases[] = {
        { "limiter soft clip is erf", Mode::limiter, true, 0.5f, std::erf (0.5f) },
        { "limiter soft clip saturates", Mode::limiter, true, 3.0f, std::erf (3.0f) },
        { "limiter hard clip at 1", Mode::limiter, false, -3.0f, -1.0f },
        { "upward expander clips at 1", Mode::upwardExpander, true, 3.0f, 1.0f },
        { "compressor clips at 2", Mode::downwardCompressor, false, 3.0f, 2.0f },
        { "compressor leaves 1.5 alone", Mode::downwardCompressor, true, 1.5f, 1.5f },
    };
    for (const auto& c : cases)
    {
        SuperDynamics dynamics;
        dynamics.prepare (makeSpec (48000.0, 1, 1));
        dynamics.setMode (c.mode);
        dynamics.setOutputClip (true);
        dynamics.setSoftClip (c.softClip);
        float sample = c.x;
        // AudioBlock takes an array of channel pointers; this one points at the local variable, so
        // process overwrites sample itself.
        float* channels[] = { &sample };
        dynamics.process (juce::dsp::AudioBlock<float> (channels, 1, 1));
        EXPECT_FLOAT_EQ (sample, c.expected) << c.what;
    }
}

TEST (SuperDynamics, AQuietSignalPassesAtUnityFromTheFirstSampleAfterReset)
{
    for (auto stage : { SuperDynamics::PushStage::first, SuperDynamics::PushStage::second })
    {
        SuperDynamics d;
        d.applyPushStageConfiguration (stage);
        d.prepare ({ 96000.0, 256, 2 });
        d.setThresholdDb (-8.0f);
        d.setRatio (2.0f);
        // Called after the parameters are set, so the first block starts from the reset state with
        // the final settings in force.
        d.reset();
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.05f); // -26 dBFS, far below the threshold
        d.process (juce::dsp::AudioBlock<float> (buffer));
        // The very first sample is the sensitive one: a gain filter starting from 0 instead of 1
        // would scale it down and then rise towards unity.
        EXPECT_NEAR (buffer.getSample (0, 0), 0.05f, 1e-5f) << "the gain filter must not fade in after a reset";
        // The last sample of the other channel shows that the gain also stays at unity through the
        // block and on both sides.
        EXPECT_NEAR (buffer.getSample (1, 255), 0.05f, 1e-5f);
    }
}
