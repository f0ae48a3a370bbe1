#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plugin/dsp/SPLBigEmulation.h"
#include "support/AllocationCounter.h"

namespace
{
constexpr double sampleRate = 96000.0; // the first oversampled rate at 48 kHz, Quality "Good"
constexpr double twoPi = 6.283185307179586476925;

SPLBigEmulation makeStage (float width)
{
    SPLBigEmulation stage;
    stage.prepare ({ sampleRate, 512, 2 });
    stage.setWidth (width);
    stage.reset();
    return stage;
}

/** Stereo sine: left = sin, right = sideSign * sin (+1 mono, -1 pure side). */
juce::AudioBuffer<float> sine (double frequencyHz, float sideSign, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = static_cast<float> (0.5 * std::sin (twoPi * frequencyHz * i / sampleRate));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, sideSign * v);
    }
    return buffer;
}

double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return 10.0 * std::log10 (sum / length);
}
} // namespace

TEST (SPLBigEmulation, TiltCentreIs244HzAtTheDefaultCurve)
{
    EXPECT_NEAR (SPLBigEmulation::tiltFrequencyHz (0.5f, 0.5f), 244.0f, 0.01f);
}

TEST (SPLBigEmulation, TransparentAtZeroWidthAndForMonoSignals)
{
    std::mt19937 random (4);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    juce::AudioBuffer<float> stereo (2, 20000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stereo.getNumSamples(); ++i)
            stereo.setSample (c, i, value (random));

    auto stage = makeStage (0.0f);
    auto out = stereo;
    stage.process (juce::dsp::AudioBlock<float> (out));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (c, i), stereo.getSample (c, i), 1.0e-6f) << "width 0, channel " << c << ", sample " << i;

    // L = R has no side at all: bit-exact at full width, also while the width moves.
    auto wide = makeStage (1.0f);
    juce::AudioBuffer<float> mono (2, 20000);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.setSample (0, i, stereo.getSample (0, i));
    mono.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    auto monoOut = mono;
    juce::dsp::AudioBlock<float> block (monoOut);
    wide.process (block.getSubBlock (0, 10000));
    wide.setWidth (0.3f);
    wide.process (block.getSubBlock (10000, 10000));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < mono.getNumSamples(); ++i)
            ASSERT_EQ (monoOut.getSample (c, i), mono.getSample (c, i)) << "L = R, channel " << c << ", sample " << i;
}

TEST (SPLBigEmulation, FullWidthCutsTheLowSideAndRaisesTheHighSide)
{
    struct Case { const char* what; float width; double frequencyHz, expectedDb, toleranceDb; };
    const Case cases[] = { { "w = 1, far below 244 Hz: -15.1 - 7.5 dB", 1.0f, 8.0, -22.6, 0.3 },
                           { "w = 1, far above 244 Hz: +15.1 - 7.5 dB", 1.0f, 12000.0, 7.6, 0.3 },
                           { "w = 1 at the tilt centre: side gain and most of the dip", 1.0f, 244.0, -7.5 - 0.9, 0.6 },
                           { "w = 0.5, far above: half of each in dB", 0.5f, 12000.0, 3.8, 0.3 },
                           { "w = 0 leaves the side alone", 0.0f, 100.0, 0.0, 0.001 } };
    for (const auto& c : cases)
    {
        auto stage = makeStage (c.width);
        auto buffer = sine (c.frequencyHz, -1.0f, static_cast<int> (sampleRate));
        const auto inputDb = rmsDb (buffer, 0, 48000, 48000);
        stage.process (juce::dsp::AudioBlock<float> (buffer));
        // Over whole cycles after the filters settled; a pure side stays pure side.
        const auto period = sampleRate / c.frequencyHz;
        const auto length = static_cast<int> (std::floor (48000 / period) * period);
        EXPECT_NEAR (rmsDb (buffer, 0, 48000, length) - inputDb, c.expectedDb, c.toleranceDb) << c.what;
        EXPECT_NEAR (rmsDb (buffer, 1, 48000, length), rmsDb (buffer, 0, 48000, length), 1.0e-4) << c.what;
    }
}

TEST (SPLBigEmulation, WidthChangeRampsOver50msWithoutAClick)
{
    // A pure side sine at w = 0, then DIMENSION jumps to 100 %. The side gain and every filter
    // coefficient glide for 50 ms: the level moves all that time, then stays, and the waveform bends
    // no more than a sine at the largest level reached (a click would).
    for (double frequency : { 12000.0, 1000.0 })
    {
        SCOPED_TRACE (std::to_string (frequency) + " Hz");
        auto stage = makeStage (0.0f);
        auto buffer = sine (frequency, -1.0f, static_cast<int> (0.3 * sampleRate));
        juce::dsp::AudioBlock<float> block (buffer);
        const auto change = static_cast<int> (0.1 * sampleRate);
        stage.process (block.getSubBlock (0, static_cast<size_t> (change)));
        {
            plumora::test::AllocationCounter counter;
            stage.setWidth (1.0f);
            stage.process (block.getSubBlock (static_cast<size_t> (change)));
            EXPECT_EQ (counter.getCount(), 0) << "the width change or process allocated";
        }

        const auto cycle = static_cast<int> (std::lround (4.0 * sampleRate / frequency)); // four periods
        auto levelAt = [&] (double ms) { return rmsDb (buffer, 0, change + static_cast<int> (ms * 0.001 * sampleRate), cycle); };
        const auto before = rmsDb (buffer, 0, change - cycle, cycle);
        const auto after = rmsDb (buffer, 0, buffer.getNumSamples() - cycle, cycle);
        if (frequency > 10000.0)
            EXPECT_NEAR (after - before, 7.6, 0.3) << "final side level far above 244 Hz";

        EXPECT_GT (std::abs (levelAt (45.0 - 4000.0 / frequency) - after), 0.1) << "settled before 45 ms";
        EXPECT_NEAR (levelAt (50.0), after, 0.02) << "still moving after 50 ms";
        EXPECT_NEAR (levelAt (70.0), after, 0.02) << "still moving after 70 ms";

        // A sine's second difference is 4 sin^2(pi f / fs) times its value; a step in level or in a
        // filter state adds the size of the step.
        const auto peak = buffer.getMagnitude (0, change, buffer.getNumSamples() - change);
        const auto smoothest = 4.0 * std::pow (std::sin (juce::MathConstants<double>::pi * frequency / sampleRate), 2.0) * peak;
        double worst = 0.0;
        for (int i = change - cycle; i < buffer.getNumSamples(); ++i)
            worst = std::max (worst, std::abs ((double) buffer.getSample (0, i) - 2.0 * buffer.getSample (0, i - 1) + buffer.getSample (0, i - 2)));
        EXPECT_LT (worst, 1.05 * smoothest) << "largest second difference against a sine at the largest level reached";
    }
}

TEST (SPLBigEmulation, OnlyTwoChannelBlocksAreProcessed)
{
    auto stage = makeStage (1.0f);
    {
        plumora::test::AllocationCounter counter;
        stage.reset();
        EXPECT_EQ (counter.getCount(), 0) << "reset allocated";
    }
    auto mono = sine (3000.0, 1.0f, 1000);
    juce::AudioBuffer<float> single (1, 1000);
    single.copyFrom (0, 0, mono, 0, 0, 1000);
    auto untouched = single;
    stage.process (juce::dsp::AudioBlock<float> (single));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (single.getSample (0, i), untouched.getSample (0, i));

    // The stage did not advance: a side signal afterwards matches a fresh stage's output, and blocks
    // longer than the prepared size are handled whole.
    auto fresh = makeStage (1.0f);
    auto a = sine (3000.0, -1.0f, 3000);
    auto b = a;
    stage.process (juce::dsp::AudioBlock<float> (a));
    fresh.process (juce::dsp::AudioBlock<float> (b));
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;
}
