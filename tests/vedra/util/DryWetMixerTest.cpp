/*
 * Feeds constant dry and wet signals through the mixer, so that each output sample is wet times
 * the wet gain plus dry times the dry gain and the gains can be read back directly. Dry samples
 * are pushed first, then wet samples of the same length are mixed, and the result replaces the wet
 * block. A proportion set before prepare applies from the first sample, while one set afterwards
 * starts a 50 ms ramp; the tests use this order to choose between steady and moving gains. Further
 * tests require exact agreement between block sizes and with the static rule function.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/util/DryWetMixer.h"

namespace
{
juce::AudioBuffer<float> constantBuffer (int samples, float left, float right)
{
    juce::AudioBuffer<float> b (2, samples);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, samples);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, samples);
    return b;
}
} // namespace

TEST (DryWetMixer, RuleGainsAtHalfMix)
{
    struct Case { int rule; float wet, dry; };
    // Expected gains at a proportion of 0.5, wet and dry being equal in each row. The values are
    // powers of one half: 0.7071 is 0.5^0.5, 0.5946 is 0.5^0.75 and 0.6598 is 0.5^0.6. Rules that
    // share a value here can still differ at other proportions.
    const Case cases[] = { { 0, 0.5f, 0.5f },           { 1, 1.0f, 1.0f },
                           { 2, 0.70710678f, 0.70710678f }, { 3, 0.59460356f, 0.59460356f },
                           { 4, 0.5f, 0.5f },           { 5, 0.70710678f, 0.70710678f },
                           { 6, 0.59460356f, 0.59460356f }, { 7, 0.65975396f, 0.65975396f } };

    for (const auto& c : cases)
    {
        vedra::DryWetMixer<float> mixer;
        mixer.setMixingRule (c.rule);
        mixer.setWetMixProportion (0.5f);
        // Must follow the two setters. At 48 kHz a ramp lasts 2400 samples, so a proportion set
        // after this call would still be moving at sample 63, where the gains are read.
        mixer.prepare (48000.0, 64);

        // Dry 1 and wet 1000 on the left, so that both gains can be read from one sum.
        auto dry = constantBuffer (64, 1.0f, 0.0f);
        // With rule 2 the left channel gives 707.10678 + 0.70711 = 707.81389. On the right the dry
        // signal is 0, so the wet gain stands alone.
        auto wet = constantBuffer (64, 1000.0f, 1.0f);
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));

        // The wet gain is magnified a thousandfold, so an error of 1e-6 in it already shifts this
        // sum by 1e-3. The tolerance allows for that and still pins down the dry gain.
        EXPECT_NEAR (wet.getSample (0, 63), 1000.0f * c.wet + c.dry, 2.0e-3f) << "rule " << c.rule;
        EXPECT_NEAR (wet.getSample (1, 63), c.wet, 1.0e-6f) << "rule " << c.rule << ": wet gain on the right";
    }
}

TEST (DryWetMixer, RulesAtTheEndsOfTheRange)
{
    for (int rule = 0; rule < 8; ++rule)
    {
        // The pair holds the wet gain first and the dry gain second. Whatever a rule does in
        // between, it must end in wet alone at 1 and dry alone at 0.
        const auto [wetAtFull, dryAtFull] = vedra::DryWetMixer<float>::getGainsForRule (rule, 1.0f);
        const auto [wetAtZero, dryAtZero] = vedra::DryWetMixer<float>::getGainsForRule (rule, 0.0f);
        EXPECT_NEAR (wetAtFull, 1.0f, 1.0e-6f) << "rule " << rule;
        EXPECT_NEAR (dryAtFull, 0.0f, 1.0e-6f) << "rule " << rule;
        EXPECT_NEAR (wetAtZero, 0.0f, 1.0e-6f) << "rule " << rule;
        EXPECT_NEAR (dryAtZero, 1.0f, 1.0e-6f) << "rule " << rule;
    }
}

TEST (DryWetMixer, MixChangeRampsOverFiftyMillisecondsLinearOrCurved)
{
    for (const bool curved : { false, true })
    {
        vedra::DryWetMixer<float> mixer;
        mixer.setUsingCurvedSmoothing (curved);
        // Set before prepare, so the gains start settled at fully dry; the second call, after
        // prepare, is what starts the ramp.
        mixer.setWetMixProportion (0.0f);
        mixer.prepare (1000.0, 100); // a 50-sample ramp
        mixer.setWetMixProportion (1.0f);

        // Dry 1 and wet 0 make the output equal to the dry gain, which falls from 1 to 0.
        auto dry = constantBuffer (100, 1.0f, 1.0f);
        auto wet = constantBuffer (100, 0.0f, 0.0f);
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));

        // Linear: the dry gain falls by 1/50 per sample; curved: it has moved 1 % half-way.
        EXPECT_NEAR (wet.getSample (0, 24), curved ? 0.99f : 0.5f, curved ? 1.0e-3f : 1.0e-5f) << (curved ? "curved" : "linear");
        // Sample 48 comes after step 49, as the first sample already has one step applied. Linear
        // leaves 1/50 = 0.02; curved has progressed by 0.0001 * 100^1.96, about 0.832, and leaves
        // about 0.168.
        EXPECT_NEAR (wet.getSample (0, 48), curved ? 1.0f - 0.0001f * std::pow (100.0f, 2.0f * 49 / 50) : 1.0f / 50, 1.0e-3f);
        EXPECT_EQ (wet.getSample (0, 49), 0.0f) << "the ramp must end after exactly 50 samples";
        EXPECT_EQ (wet.getSample (1, 30), wet.getSample (0, 30)) << "one ramp drives both channels";
    }
}

// A caller may mix by the steady gains itself: they must be the rule's gains, the ones applied to every sample,
// and be withheld for exactly as long as a ramp lasts.
TEST (DryWetMixer, SteadyGainsAreTheAppliedRuleGainsOutsideRamps)
{
    for (const bool curved : { false, true })
    {
        const char* what = curved ? "curved ramps" : "linear ramps";
        vedra::DryWetMixer<float> mixer;
        mixer.setUsingCurvedSmoothing (curved);
        mixer.setMixingRule (vedra::DryWetMixer<float>::sin3dB);
        mixer.setWetMixProportion (0.3f);
        mixer.prepare (1000.0, 100); // 50-sample ramps

        // Read before any audio has passed, so the value can only come from prepare.
        const auto gains = mixer.getSteadyGains();
        ASSERT_TRUE (gains.has_value()) << what << ": prepare snaps the gains";
        // Compared without tolerance: a caller that mixes with these gains must get the very
        // numbers the rule function returns.
        EXPECT_EQ (*gains, vedra::DryWetMixer<float>::getGainsForRule (vedra::DryWetMixer<float>::sin3dB, 0.3f)) << what;
        // Four different levels, so that swapped channels or swapped dry and wet signals would
        // change the sums checked below.
        auto dry = constantBuffer (100, 0.75f, -0.25f);
        auto wet = constantBuffer (100, -0.5f, 1.0f);
        mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
        mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (wet.getSample (ch, 99), (ch == 0 ? -0.5f : 1.0f) * gains->first + (ch == 0 ? 0.75f : -0.25f) * gains->second)
                << what << ", channel " << ch;

        mixer.setWetMixProportion (0.8f);
        // Each one-sample mix advances the ramp by one step, and the check comes before the mix.
        // At i = 49 there have been 49 steps, so the gains must still be withheld; the fiftieth
        // mix ends the ramp.
        for (int i = 0; i < 50; ++i)
        {
            EXPECT_FALSE (mixer.getSteadyGains().has_value()) << what << ": during the ramp, sample " << i;
            // The content is irrelevant here, as only the number of samples moves the ramp.
            auto d = constantBuffer (1, 0.0f, 0.0f), w = constantBuffer (1, 0.0f, 0.0f);
            mixer.pushDrySamples (juce::dsp::AudioBlock<float> (d));
            mixer.mixWetSamples (juce::dsp::AudioBlock<float> (w));
        }
        ASSERT_TRUE (mixer.getSteadyGains().has_value()) << what << ": the ramp ends after 50 samples";
        EXPECT_EQ (*mixer.getSteadyGains(), vedra::DryWetMixer<float>::getGainsForRule (vedra::DryWetMixer<float>::sin3dB, 0.8f)) << what;
    }
}

TEST (DryWetMixer, SameResultWholeOrInRandomSplits)
{
    auto run = [] (bool split)
    {
        vedra::DryWetMixer<float> mixer;
        mixer.setMixingRule (2);
        mixer.prepare (48000.0, 4096);
        // Set after prepare on purpose: the ramp covers the first 2400 of the 4096 samples, so
        // splits fall both inside it and in the steady part.
        mixer.setWetMixProportion (0.3f);
        // Both runs draw from the same seed in the same order, which gives them identical dry and
        // wet signals.
        juce::Random random (5);
        juce::AudioBuffer<float> dry (2, 4096), wet (2, 4096);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
            {
                dry.setSample (ch, i, random.nextFloat() - 0.5f);
                wet.setSample (ch, i, random.nextFloat() - 0.5f);
            }

        // Dry and wet must be cut at the same offset and length, and pushed before mixed, or the
        // two signals would no longer line up.
        const auto mix = [&] (size_t start, size_t n)
        {
            mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry).getSubBlock (start, n));
            mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet).getSubBlock (start, n));
        };

        if (split)
        {
            size_t start = 0;
            // The splitter serves only as a source of block lengths. The callback cuts its own
            // views from both buffers, because the piece handed to it covers the wet signal alone.
            plumora::test::RandomBlockSplitter (11, 200).process (juce::dsp::AudioBlock<float> (wet), [&] (const auto& sub)
            {
                mix (start, sub.getNumSamples());
                start += sub.getNumSamples();
            });
        }
        else
        {
            mix (0, 4096);
        }
        return wet;
    };

    // Each run builds its own mixer, so no ramp position is carried over. Equality is exact, which
    // requires the ramp to go through the same values wherever the blocks end.
    const auto whole = run (false), split = run (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (DryWetMixer, MixingDoesNotAllocate)
{
    vedra::DryWetMixer<float> mixer;
    mixer.prepare (48000.0, 512);
    auto dry = constantBuffer (512, 1.0f, 1.0f);
    auto wet = constantBuffer (512, 0.5f, 0.5f);
    plumora::test::AllocationCounter counter;
    // Inside the counted part, so that starting a ramp is covered too. The 512 samples are fewer
    // than the ramp's 2400, so the block is mixed with moving gains.
    mixer.setWetMixProportion (0.2f);
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
    EXPECT_EQ (counter.getCount(), 0);
}
