#include <gtest/gtest.h>

#include "plugin/dsp/SuperDynamics.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <random>

namespace
{
using Mode = SuperDynamics::Mode;
constexpr double twoPi = 6.283185307179586;

juce::dsp::ProcessSpec makeSpec (double rate, int blockSize, int channels)
{
    return { rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (channels) };
}

double rmsDb (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (sum / n);
}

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
        double inDb, expectedOutDb;
    };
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
        dynamics.setRmsWindowMs (200.0f);
        dynamics.setAttackMs (0.0f);
        dynamics.setReleaseMs (0.0f);

        juce::AudioBuffer<float> buffer (1, length);
        const double amplitude = std::sqrt (2.0) * std::pow (10.0, c.inDb / 20.0);
        for (int i = 0; i < length; ++i)
            buffer.setSample (0, i, static_cast<float> (amplitude * std::sin (twoPi * 1000.0 * i / rate)));
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics.process (block);

        const double outDb = rmsDb (buffer.getReadPointer (0, length - measured), measured);
        EXPECT_NEAR (outDb, c.expectedOutDb, 0.03) << c.what << ": input " << c.inDb << " dB";
    }
}

TEST (SuperDynamics, SilenceGivesTheRangeLimitedGainOfEachCurve)
{
    // L = -300 dB: the downward curves leave it alone, the upward compressor lifts by +range, the expander cuts
    // by -range.
    EXPECT_FLOAT_EQ (silentGain (Mode::downwardCompressor), 1.0f);
    EXPECT_FLOAT_EQ (silentGain (Mode::limiter), 1.0f);
    EXPECT_FLOAT_EQ (silentGain (Mode::upwardExpander), 1.0f);
    EXPECT_NEAR (silentGain (Mode::upwardCompressor), 1.0e6f, 1.0e6f * 1.0e-5f);
    EXPECT_NEAR (silentGain (Mode::downwardExpander), 1.0e-6f, 1.0e-6f * 1.0e-5f);
}

// The gain smoother is measured from the gain sequence of a DC step into a hard limiter 40 dB below it.
TEST (SuperDynamics, AttackAndReleaseCoefficientsMatchTheirTimeConstants)
{
    struct Case { double rate; float attackMs, releaseMs; };
    const Case cases[] = { { 48000.0, 1.0f, 100.0f }, { 44100.0, 10.0f, 250.0f }, { 192000.0, 0.5f, 30.0f }, { 96000.0, 0.0f, 0.0f } };
    const auto expected = [] (double rate, float ms) { return ms <= 0.0f ? 0.0 : std::exp (-twoPi * 1000.0 / (rate * ms)); };

    for (const auto& c : cases)
    {
        SuperDynamics dynamics;
        dynamics.prepare (makeSpec (c.rate, 64, 1));
        dynamics.setSmoothingPoint (SuperDynamics::SmoothingPoint::linearGain);
        dynamics.setThresholdDb (-40.0f);
        dynamics.setRatio (1.0e6f);
        dynamics.setAttackMs (c.attackMs);
        dynamics.setReleaseMs (c.releaseMs);

        constexpr double target = 0.01;
        double previous = 1.0;
        for (int i = 0; i < 50; ++i)
        {
            const double gain = dynamics.processGain (0, 1.0f);
            EXPECT_NEAR ((gain - target) / (previous - target), expected (c.rate, c.attackMs), 2.0e-4)
                << "attack " << c.attackMs << " ms at " << c.rate << " Hz, sample " << i;
            previous = gain;
            if (std::abs (gain - target) < 1.0e-3)
                break;
        }

        for (int i = 0; i < 200000 && std::abs (previous - target) > 1.0e-6; ++i)
            previous = dynamics.processGain (0, 1.0f);
        for (int i = 0; i < 50; ++i)
        {
            const double gain = dynamics.processGain (0, 0.0f);
            EXPECT_NEAR ((1.0 - gain) / (1.0 - previous), expected (c.rate, c.releaseMs), 2.0e-4)
                << "release " << c.releaseMs << " ms at " << c.rate << " Hz, sample " << i;
            previous = gain;
            if (1.0 - gain < 1.0e-3)
                break;
        }
    }
}

// Each channel's gain must be the gain of its own detector fed x + (m - x) * |link|, with m the channels' mean
// (positive link) or their largest magnitude (negative link). The reference feeds those side chains by hand.
TEST (SuperDynamics, StereoLinkBlendsTheSideChains)
{
    constexpr double rate = 48000.0;
    constexpr int length = 4096;
    juce::AudioBuffer<float> input (2, length);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    for (int i = 0; i < length; ++i)
    {
        input.setSample (0, i, 0.8f * static_cast<float> (std::sin (twoPi * 220.0 * i / rate)));
        input.setSample (1, i, noise (random));
    }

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
        configure (reference, 0.0f);
        juce::AudioBuffer<float> output (input);
        juce::dsp::AudioBlock<float> block (output);
        dynamics.process (block);

        int mismatches = 0;
        double worstGainDifference = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const float l = input.getSample (0, i), r = input.getSample (1, i);
            const float target = link > 0.0f ? 0.5f * (l + r) : juce::jmax (std::abs (l), std::abs (r));
            float gains[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = input.getSample (ch, i);
                gains[ch] = reference.processGain (ch, x + (target - x) * std::abs (link));
                const double difference = std::abs (output.getSample (ch, i) - x * gains[ch]);
                worstGainDifference = std::max (worstGainDifference, difference);
                mismatches += difference > 1.0e-6 ? 1 : 0;
            }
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
        plumora::test::AllocationCounter counter;
        size_t start = 0;
        for (const int n : splits)
        {
            dynamics.process (block.getSubBlock (start, static_cast<size_t> (n)));
            start += static_cast<size_t> (n);
        }
        EXPECT_EQ (counter.getCount(), 0) << "heap allocations while processing";
        return output;
    };

    const auto whole = run ({ 1000, 1000, 1000 }); // longer than the prepared block: processed in pieces
    std::vector<int> splits;
    std::uniform_int_distribution<int> size (0, preparedBlock);
    for (int left = length; left > 0;)
    {
        const int n = std::min (left, splits.size() % 5 == 1 ? 1 : size (random));
        splits.push_back (n);
        left -= n;
    }
    const auto split = run (splits);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (SuperDynamics, OutputClipLimitsByMode)
{
    struct Case { const char* what; Mode mode; bool softClip; float x, expected; };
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
        float* channels[] = { &sample };
        dynamics.process (juce::dsp::AudioBlock<float> (channels, 1, 1));
        EXPECT_FLOAT_EQ (sample, c.expected) << c.what;
    }
}
