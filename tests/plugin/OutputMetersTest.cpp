/*
 * Renders music-like signals through the whole chain and checks what the output meters report
 * against independent measurements of the same rendered samples. A helper feeds the chain in
 * slices and drains the meters after each one, so a test gets the readings for a whole signal. The
 * first test joins these into peaks and a total length. The second looks at the gain readings,
 * then runs an output stage by itself, where input and output can be compared sample by sample.
 */
#include <gtest/gtest.h>
#include "ChainHarness.h"
#include "plugin/ParamIDs.h"
#include "support/ReferenceLoudnessMeter.h"
#include "support/ReferenceTruePeakMeter.h"
#include "support/StressSignals.h"
#include "support/TruePeakMeter.h"

using plumora::test::ChainHarness;

namespace
{
/** Renders the signal in place and returns every reading the meters published for it. */
std::vector<OutputMeters::Reading> renderAndRead (ChainHarness& chain, juce::AudioBuffer<float>& audio)
{
    // One pop hands over at most batch.size() readings, so the signal goes through in slices of
    // 48000 samples, one second at 48 kHz, and the meters are drained before the next slice adds
    // more.
    std::vector<OutputMeters::Reading> readings;
    std::array<OutputMeters::Reading, OutputMeters::capacity> batch;
    for (int start = 0; start < audio.getNumSamples(); start += 48000)
    {
        // The part refers to the caller's samples instead of copying them, which is why audio
        // holds the output afterwards.
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, start, juce::jmin (48000, audio.getNumSamples() - start));
        chain.render (part);
        const int n = chain.processor.getOutputMeters().pop (batch.data(), static_cast<int> (batch.size()));
        // Just the first n entries are new; the rest of batch may be left from an earlier slice.
        readings.insert (readings.end(), batch.begin(), batch.begin() + n);
    }
    return readings;
}

double toDb (double gain) { return juce::Decibels::gainToDecibels (gain, -200.0); }
} // namespace

TEST (OutputMeters, PeaksAgreeWithTheTestMetersAndLoudnessWithLibebur128)
{
    // Driven music through the chain: the true-peak reading against the meter of the detection's own
    // kind (the 16x reference for Precise, the BS.1770-4 meter otherwise), sample peaks exactly, the
    // integrated loudness against libebur128 on the same output.
    constexpr double rate = 48000.0;
    for (const bool precise : { true, false })
    {
        SCOPED_TRACE (precise ? "Precise" : "BS.1770");
        ChainHarness chain (rate, 512, { { ParamIDs::push, 60.0f }, { ParamIDs::inputGain, 8.0f }, { ParamIDs::ceiling, -1.0f }, { ParamIDs::truePeak, precise ? 1.0f : 0.0f } });
        auto audio = plumora::test::StressSignals::musicLike (static_cast<int> (6 * rate), rate, 9);
        const auto readings = renderAndRead (chain, audio);
        ASSERT_GT (readings.size(), 500u) << "a reading about every 10 ms";

        float truePeak = 0.0f, samplePeak = 0.0f, seconds = 0.0f;
        for (const auto& r : readings)
        {
            truePeak = std::max (truePeak, r.truePeak);
            samplePeak = std::max (samplePeak, r.samplePeak);
            seconds += r.seconds;
        }
        // The tolerance is slightly more than one 10 ms reading, for a last stretch too short to
        // fill one.
        EXPECT_NEAR (seconds, 6.0f, 0.011f);
        // Both sides are maxima over the same float output on both channels, so they must be equal
        // without a tolerance.
        EXPECT_EQ (samplePeak, audio.getMagnitude (0, audio.getNumSamples()));
        const auto referenceDb = precise ? plumora::test::ReferenceTruePeakMeter::measureDb (audio) : plumora::test::TruePeakMeter::measureDb (audio);
        EXPECT_NEAR (toDb (truePeak), referenceDb, 0.1) << "dBTP";

        auto& meters = chain.processor.getOutputMeters();
        EXPECT_NEAR (meters.getIntegratedLoudness(), plumora::test::ReferenceLoudnessMeter::integratedLufs (audio, rate), 0.1);
        EXPECT_GT (meters.getLoudnessRange(), 0.0f);

        // The reset is a request, so a further render follows before the check. Its 4800 samples
        // are 100 ms, shorter than the 400 ms gating block of BS.1770.
        meters.requestLoudnessReset();
        juce::AudioBuffer<float> quiet (2, 4800);
        quiet.clear();
        chain.render (quiet);
        EXPECT_EQ (meters.getIntegratedLoudness(), vedra::ProgramLoudness::silenceLufs) << "a reset forgets the programme";
    }
}

TEST (OutputMeters, GainReadingsAreTheLimitersAppliedGains)
{
    // Below the limiters' thresholds nothing is taken; driven, the output stage's reading is the gain it
    // applied, seen as output over delayed input where no sample was clamped.
    constexpr double rate = 48000.0;
    ChainHarness quietChain (rate, 256, { { ParamIDs::ceiling, -1.0f } });
    auto quiet = plumora::test::StressSignals::musicLike (static_cast<int> (rate), rate, 2);
    quiet.applyGain (0.1f);
    for (const auto& r : renderAndRead (quietChain, quiet))
    {
        ASSERT_EQ (r.limiterGain, 1.0f);
        ASSERT_EQ (r.outputStageGain, 1.0f);
    }

    // Bypassed after the fade, the chain does not run: no reduction is left standing on the meters.
    ChainHarness driven (rate, 256, { { ParamIDs::ceiling, -6.0f }, { ParamIDs::push, 80.0f } });
    auto loud = plumora::test::StressSignals::musicLike (static_cast<int> (rate), rate, 5);
    // Proves that a reduction is showing before the power goes off; without it, the readings of 1
    // below would prove nothing.
    ASSERT_LT (renderAndRead (driven, loud).back().outputStageGain, 0.99f);
    driven.processor.getParameterManager().setValue (ParamIDs::power, 0.0f);
    loud = plumora::test::StressSignals::musicLike (static_cast<int> (rate), rate, 6);
    // One second of new signal outlasts the fade, so the last reading belongs to the bypassed
    // state.
    const auto bypassed = renderAndRead (driven, loud);
    EXPECT_EQ (bypassed.back().limiterGain, 1.0f);
    EXPECT_EQ (bypassed.back().outputStageGain, 1.0f);

    brickwall::OutputStage stage;
    stage.prepare ({ rate, 512, 2 }, 1.0);
    stage.setCeilingDb (-6.0f);
    stage.setTruePeakDetection (true);
    auto input = plumora::test::StressSignals::musicLike (static_cast<int> (rate), rate, 3);
    // The stage works in place on out, while input keeps the undelayed original for the
    // comparison.
    auto out = input;
    const int latency = stage.getLatencySamples();
    juce::dsp::AudioBlock<float> block (out);
    int limitedBlocks = 0, agreeing = 0;
    for (size_t start = 0; start < block.getNumSamples(); start += 512)
    {
        // The last block is shorter: 48000 samples are 93 blocks of 512 and one of 384.
        const auto length = std::min<size_t> (512, block.getNumSamples() - start);
        stage.process (block.getSubBlock (start, length));
        float lowest = 1.0f;
        for (size_t i = start; i < start + length; ++i)
        {
            const auto n = static_cast<int> (i);
            const float x = input.getSample (0, n - latency < 0 ? 0 : n - latency), y = out.getSample (0, n);
            // The first latency outputs have no input to compare with. Quiet inputs give an
            // unreliable quotient, and a sample at the ceiling may have been clamped, so its y / x
            // would not be the limiter's gain.
            if (n >= latency && std::abs (x) > 0.05f && std::abs (y) < stage.getCeilingLinear())
                lowest = std::min (lowest, y / x);
        }
        // The reading must be at or below the lowest gain seen in the block: a reading of 0.80
        // fails if some sample shows 0.79. The 1e-5 covers rounding in y / x.
        ASSERT_GE (lowest + 1.0e-5f, stage.getGainMeter()) << "block at " << start;
        limitedBlocks += stage.getGainMeter() < 0.99f ? 1 : 0;
        agreeing += stage.getGainMeter() < 0.99f && lowest - stage.getGainMeter() < 1.0e-3f ? 1 : 0;
    }
    EXPECT_GT (limitedBlocks, 20);
    // The division is in integers: with 21 limited blocks the bound is 63 / 4 = 15, so at least 16
    // must agree to within 0.001.
    EXPECT_GT (agreeing, limitedBlocks * 3 / 4) << "the reading is the gain applied (where its sample is neither clamped nor quiet)";
}
