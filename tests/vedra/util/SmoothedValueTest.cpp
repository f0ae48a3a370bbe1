/*
 * Steps two smoothers through their ramps and compares the values with closed forms, then applies
 * them as gains to audio. Rate times ramp time gives the number of steps; setting a target starts
 * the ramp, and each value fetched, or each sample of a block, advances it by one. The linear
 * smoother can hold several ramps with one per channel, while the curved one holds a single ramp.
 * Calling reset settles the value, so it has to come before the target whose ramp is to be
 * observed. Ramp state persists between calls, which is why whole and split blocks must agree
 * exactly.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/util/LinearSmoothedValue.h"
#include "vedra/util/LogSmoothedValue.h"

using vedra::LinearSmoothedValue;
using vedra::LogSmoothedValue;

namespace
{
// Filled with 1, such a buffer shows the applied gain directly after applyGain.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}
} // namespace

TEST (LinearSmoothedValue, RampsInStraightStepsAndLandsOnTarget)
{
    LinearSmoothedValue<float> v;
    v.reset (1000.0, 0.01, 1); // 10 steps
    v.setTargetValue (1.0f);

    // The first call already returns 0.1, not the starting 0, because a step is taken before the
    // value is returned.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR (v.getNextValue (0), 0.1f * static_cast<float> (i), 1.0e-6f) << "step " << i;

    // Compared without tolerance: adding 0.1f ten times in float does not give exactly 1, so the
    // final step has to take the target itself.
    EXPECT_EQ (v.getCurrentValue(), 1.0f) << "the last step must land exactly on the target";
    EXPECT_FALSE (v.isSmoothing());
    EXPECT_EQ (v.getNextValue (0), 1.0f);
}

TEST (LinearSmoothedValue, ZeroRampTimeTakesTargetsAtOnce)
{
    LinearSmoothedValue<float> v;
    v.reset (48000.0, 0.0, 2);
    // The first argument picks the ramp. With no steps to take, the target becomes the current
    // value here, before any value is fetched.
    v.setTargetValue (1, 0.25f);
    EXPECT_FALSE (v.isSmoothing (1));
    EXPECT_EQ (v.getCurrentValue (1), 0.25f);
    EXPECT_EQ (v.getNextValue (1), 0.25f);
    EXPECT_EQ (v.getCurrentValue (0), 0.0f) << "the other ramp must not move";
}

TEST (LinearSmoothedValue, EqualTargetDoesNotRestartTheRamp)
{
    LinearSmoothedValue<float> v;
    v.reset (1000.0, 0.01, 1);
    v.setTargetValue (1.0f);
    for (int i = 0; i < 4; ++i)
        v.getNextValue (0);

    // Four steps have reached 0.4. Starting again from there would need ten steps of 0.06 and
    // stand at 0.4 + 6 * 0.06 = 0.76 after six more, whereas the running ramp arrives at 1.
    v.setTargetValue (1.0f);
    for (int i = 0; i < 5; ++i)
        v.getNextValue (0);
    EXPECT_TRUE (v.isSmoothing (0));
    EXPECT_NEAR (v.getNextValue (0), 1.0f, 1.0e-6f) << "a restarted ramp would still be at 0.76";
    EXPECT_FALSE (v.isSmoothing (0));
}

TEST (LinearSmoothedValue, ResizingKeepsTheFirstTargetAndResetSnaps)
{
    LinearSmoothedValue<float> v;
    v.reset (1000.0, 0.1, 1);
    v.setTargetValue (0.5f);
    // No step has been taken, so the current value is still 0 when the number of ramps changes.
    // All three must take over the first ramp's target, 0.5, and stand on it without moving.
    v.reset (1000.0, 0.1, 3);

    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ (v.getTargetValue (r), 0.5f) << "ramp " << r;
        EXPECT_EQ (v.getCurrentValue (r), 0.5f) << "ramp " << r;
        EXPECT_FALSE (v.isSmoothing (r));
    }
}

TEST (LinearSmoothedValue, OneRampDrivesEveryChannelOfABlockIdentically)
{
    LinearSmoothedValue<float> v, reference;
    // Two smoothers with identical settings: one processes the block, the other supplies the
    // expected gain step by step.
    for (auto* s : { &v, &reference })
    {
        s->reset (1000.0, 0.05, 1);
        s->setTargetValue (2.0f);
    }

    // 80 samples against a ramp of 50 steps, so the same call also covers 30 samples at the
    // settled gain.
    auto buffer = constantBuffer (2, 80, 1.0f);
    v.applyGain (juce::dsp::AudioBlock<float> (buffer));

    for (int i = 0; i < 80; ++i)
    {
        const auto expected = reference.getNextValue (0);
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), expected) << "sample " << i;
        // Exact, unlike the check above: both channels must be multiplied by the same value, so
        // one ramp must not advance once per channel.
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "sample " << i;
    }
}

TEST (LinearSmoothedValue, RampsDriveTheirOwnChannelsAndLeaveTheRestAlone)
{
    LinearSmoothedValue<float> v;
    v.reset (1000.0, 0.01, 2);
    v.setTargetValue (0, 3.0f);
    v.setTargetValue (1, 0.5f);
    // The number of ramps is unchanged, so each one settles on its own target, 3 and 0.5, instead
    // of all taking the first.
    v.reset (1000.0, 0.01, 2); // settled: one vector multiply per channel
    v.setTargetValue (1, 1.5f); // ramp 1 moves, ramp 0 stays

    // Three channels but only two ramps. With more than one ramp, each serves the channel of its
    // own index, so the last channel gets no gain.
    auto buffer = constantBuffer (3, 20, 1.0f);
    v.applyGain (juce::dsp::AudioBlock<float> (buffer));

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 3.0f);
        // Ramp 1 covers a distance of 1 in ten steps: sample 0 gives 0.6, sample 9 gives 1.5, and
        // it stays there.
        EXPECT_NEAR (buffer.getSample (1, i), i < 10 ? 0.5f + 0.1f * static_cast<float> (i + 1) : 1.5f, 1.0e-6f) << "sample " << i;
        EXPECT_EQ (buffer.getSample (2, i), 1.0f) << "a channel without a ramp must stay untouched";
    }
}

TEST (LinearSmoothedValue, InverseDividesByTheValue)
{
    LinearSmoothedValue<float> v;
    v.reset (1000.0, 0.004, 1);
    // Moves the value to 2 without a ramp, so that the later target starts from a known point.
    v.setCurrentAndTargetValue (2.0f);
    v.setInverse (true);
    v.setTargetValue (4.0f); // steps 2.5, 3, 3.5, 4

    auto buffer = constantBuffer (1, 6, 1.0f);
    v.applyGain (juce::dsp::AudioBlock<float> (buffer));
    // The ramp stays linear in the value and the reciprocal is taken at each sample. The first
    // gain is therefore 1 / 2.5 = 0.4; a straight ramp of the gain from 0.5 to 0.25 would give
    // 0.4375.
    const float expected[] = { 1 / 2.5f, 1 / 3.0f, 1 / 3.5f, 0.25f, 0.25f, 0.25f };
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected[i]) << "sample " << i;
}

TEST (LogSmoothedValue, ProgressRisesGeometricallyFromOneTenThousandthToOne)
{
    constexpr int N = 1000;
    LogSmoothedValue<float> v;
    v.reset (1000.0, 1.0);
    // Starting at 1 rather than 0 checks that the curve scales the distance to the target, here 2,
    // and is added to the start value.
    v.setCurrentAndTargetValue (1.0f);
    v.setTargetValue (3.0f);

    // Closed form: progress after n steps = 0.0001 * 100^(2n/N).
    for (int n = 1; n <= N; ++n)
    {
        const auto value = v.getNextValue();
        const auto expected = 1.0 + 2.0 * 0.0001 * std::pow (100.0, 2.0 * n / N);
        // The tolerance grows with the value to leave room for float rounding gathered over up to
        // 1000 steps. At n = 1000 the progress is 0.0001 * 100^2 = 1, which gives 3.
        ASSERT_NEAR (value, expected, 2.0e-4 * expected) << "step " << n;
    }

    EXPECT_EQ (v.getCurrentValue(), 3.0f);
    EXPECT_FALSE (v.isSmoothing());
}

TEST (LogSmoothedValue, MovesLittleUntilLateInTheRamp)
{
    LogSmoothedValue<float> v;
    v.reset (48000.0, 0.05); // 2400 steps
    v.setTargetValue (1.0f);
    for (int n = 0; n < 1200; ++n)
        v.getNextValue();
    EXPECT_NEAR (v.getCurrentValue(), 0.01f, 1.0e-4f) << "half-way through, the progress is 0.0001 * 100";
}

TEST (LogSmoothedValue, ZeroRampTimeAndEqualTarget)
{
    LogSmoothedValue<float> v;
    v.reset (48000.0, 0.0);
    v.setTargetValue (0.7f);
    EXPECT_EQ (v.getNextValue(), 0.7f);

    // Settles the value at 0.7 and sets ten steps for the next ramp.
    v.reset (1000.0, 0.01);
    v.setTargetValue (1.7f);
    v.getNextValue();
    v.setTargetValue (1.7f);
    // One step before the repeated target and nine after it make ten. Had the ramp begun again,
    // one step would still be left.
    for (int n = 0; n < 9; ++n)
        v.getNextValue();
    EXPECT_FALSE (v.isSmoothing()) << "an equal target must not restart the ramp";
}

TEST (SmoothedValues, ApplyGainIsTheSameWholeOrInRandomSplits)
{
    auto run = [] (bool split, auto& smoother)
    {
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (2, 6000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2 - 1);

        // The two reset functions take different arguments. As the lambda is generic, the choice
        // is made at compile time and the branch for the other type is discarded.
        if constexpr (std::is_same_v<std::decay_t<decltype (smoother)>, LinearSmoothedValue<float>>)
            smoother.reset (48000.0, 0.05, 1);
        else
            smoother.reset (48000.0, 0.05);
        // The ramp takes 2400 of the 6000 samples, so pieces end both within it and after it.
        smoother.setTargetValue (0.1f);
        juce::dsp::AudioBlock<float> block (buffer);
        if (split)
            plumora::test::RandomBlockSplitter (99, 300).process (block, [&] (const auto& b) { smoother.applyGain (b); });
        else
            smoother.applyGain (block);
        return buffer;
    };

    // Each run needs a fresh smoother, since a used one would already stand at 0.1 and have no
    // ramp left to compare.
    LinearSmoothedValue<float> lin1, lin2;
    LogSmoothedValue<float> log1, log2;
    const auto linWhole = run (false, lin1), linSplit = run (true, lin2);
    const auto logWhole = run (false, log1), logSplit = run (true, log2);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6000; ++i)
        {
            ASSERT_EQ (linWhole.getSample (ch, i), linSplit.getSample (ch, i)) << "linear, channel " << ch << " sample " << i;
            ASSERT_EQ (logWhole.getSample (ch, i), logSplit.getSample (ch, i)) << "curved, channel " << ch << " sample " << i;
        }
}

TEST (SmoothedValues, ApplyGainDoesNotAllocate)
{
    LinearSmoothedValue<float> lin;
    LogSmoothedValue<float> log;
    // One ramp per channel of the buffer below. Sizing happens here, ahead of the counter.
    lin.reset (48000.0, 0.01, 2);
    log.reset (48000.0, 0.01);
    auto buffer = constantBuffer (2, 512, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);

    plumora::test::AllocationCounter counter;
    // Both targets are set while counting, so starting a ramp is measured as well. Each ramp has
    // 480 steps, so the 512-sample block covers the moving part and 32 settled samples.
    lin.setTargetValue (0.5f);
    log.setTargetValue (0.5f);
    lin.applyGain (block);
    log.applyGain (block);
    EXPECT_EQ (counter.getCount(), 0);
}
