#include <gtest/gtest.h>
#include "ChainHarness.h"
#include "plugin/ParamIDs.h"
#include "support/ReferenceLoudnessMeter.h"

using plumora::test::ChainHarness;
using plumora::test::allFinite;

namespace
{
constexpr float ceilingDb = -1.0f;

struct Render
{
    juce::AudioBuffer<float> input, output;
};

/** A second of music-like sound with the same content at every rate, all of it below 3.5 kHz (what
    the lowest rate carries): a decaying kick every 250 ms, a bass line and a chord, stereo. */
juce::AudioBuffer<float> bandLimitedMusic (double rate)
{
    const int n = juce::roundToInt (rate);
    juce::AudioBuffer<float> b (2, n);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate, beat = std::fmod (t, 0.25), bar = std::fmod (t, 1.0);
        const double kick = 0.5 * std::exp (-beat * 30.0) * std::sin (twoPi * (45.0 * beat + 40.0 * (1.0 - std::exp (-beat * 40.0)) / 40.0));
        const double bass = 0.2 * std::sin (twoPi * (bar < 0.5 ? 55.0 : 73.4) * t);
        double chord = 0.0;
        for (double f : { 261.6, 329.6, 392.0, 1046.5, 2093.0 })
            chord += 0.05 * std::exp (-bar * 2.0) * std::sin (twoPi * f * t);
        b.setSample (0, i, static_cast<float> (kick + bass + chord));
        b.setSample (1, i, static_cast<float> (kick + 0.8 * bass + chord * std::cos (twoPi * 0.5 * t)));
    }
    return b;
}

/** The music at the rate through the chain at a Quality and phase mode. */
Render render (double rate, int quality, bool linearPhase)
{
    ChainHarness chain (rate, 512, { { ParamIDs::quality, static_cast<float> (quality) }, { ParamIDs::linearPhase, linearPhase ? 1.0f : 0.0f },
                                     { ParamIDs::push, 40.0f }, { ParamIDs::harmonics, 30.0f }, { ParamIDs::focus, 60.0f }, { ParamIDs::ceiling, ceilingDb } });
    Render r;
    r.input = bandLimitedMusic (rate);
    // The output lined up with the input: the latency (up to a quarter second of linear phase at
    // the lowest rate) is rendered past the input's end and cut from the start.
    const int latency = chain.processor.getLatencySamples();
    juce::AudioBuffer<float> stream (2, r.input.getNumSamples() + latency);
    stream.clear();
    for (int ch = 0; ch < 2; ++ch)
        stream.copyFrom (ch, 0, r.input, ch, 0, r.input.getNumSamples());
    chain.render (stream);
    r.output.setSize (2, r.input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        r.output.copyFrom (ch, 0, stream, ch, latency, r.input.getNumSamples());
    return r;
}


/** How much louder the chain makes the music, in LU. */
double loudnessChange (const Render& r, double rate)
{
    return plumora::test::ReferenceLoudnessMeter::integratedLufs (r.output, rate)
           - plumora::test::ReferenceLoudnessMeter::integratedLufs (r.input, rate);
}

class EveryRate : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (EveryRate, EveryQualityAndPhaseModeGivesFiniteOutputUnderTheCeilingAtTheLoudnessOf48kHz)
{
    // Every filter is held below half the rate, so low rates keep the chain's response up to their
    // band edge, and high rates change nothing audible. The test main fails on any JUCE assertion.
    const double rate = GetParam();
    for (int quality = 0; quality < 4; ++quality)
        for (bool linearPhase : { false, true })
        {
            const auto what = juce::String (rate) + " Hz, quality " + juce::String (quality) + (linearPhase ? ", linear phase" : "");
            const auto r = render (rate, quality, linearPhase);
            ASSERT_TRUE (allFinite (r.output)) << what;
            EXPECT_LE (r.output.getMagnitude (0, r.output.getNumSamples()), juce::Decibels::decibelsToGain (ceilingDb) * 1.000001f) << what;
            // The linear-phase FIRs span a fixed time at every rate, so they resolve the bass alike.
            const auto reference = render (48000.0, quality, linearPhase);
            EXPECT_NEAR (loudnessChange (r, rate), loudnessChange (reference, 48000.0), 0.5)
                << what << ": loudness change in LU against 48 kHz";
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, EveryRate,
                          testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0),
                          [] (const testing::TestParamInfo<double>& info) { return std::to_string (juce::roundToInt (info.param)) + "Hz"; });

TEST (OddRates, ARateLikePluginvalsRendersFiniteOutput)
{
    for (int quality = 0; quality < 4; ++quality)
        for (bool linearPhase : { false, true })
        {
            const auto r = render (1234.5, quality, linearPhase);
            EXPECT_TRUE (allFinite (r.output)) << "quality " << quality << (linearPhase ? ", linear phase" : "");
        }
}
