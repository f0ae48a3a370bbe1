#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "support/SingleBinDft.h"
#include "ChainHarness.h"
#include <cmath>

namespace
{
struct Tone
{
    double hz, toleranceDb;
};

// The high-passes at 10 to 40 Hz are what a short FIR gets wrong first; 1 kHz checks the rest of the network.
constexpr Tone tones[] = { { 20, 0.5 }, { 30, 0.2 }, { 50, 0.1 }, { 100, 0.1 }, { 1000, 0.1 } };
constexpr double toneAmplitude = 0.01; // -40 dBFS each: the chain is linear here at PUSH 0
constexpr double settleSeconds = 0.6, windowSeconds = 0.5; // whole cycles of every tone in the window

struct Measurement
{
    std::vector<double> amplitudes;
    int latency;
};

/** Steady-state amplitude of each tone through the whole chain (defaults, FOCUS as given). */
Measurement measure (double rate, int quality, bool linearPhase, float focus)
{
    plumora::test::ChainHarness chain (rate, 512, { { ParamIDs::quality, (float) quality }, { ParamIDs::linearPhase, linearPhase ? 1.f : 0.f }, { ParamIDs::focus, focus } });
    const int latency = chain.processor.getLatencySamples();
    const int start = latency + (int) std::lround (settleSeconds * rate);
    const int window = (int) std::lround (windowSeconds * rate);

    juce::AudioBuffer<float> buffer (2, start + window);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double s = 0;
        for (const auto& t : tones)
            s += toneAmplitude * std::sin (2 * juce::MathConstants<double>::pi * t.hz * i / rate);
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, (float) s);
    }
    chain.render (buffer);

    Measurement m { {}, latency };
    for (const auto& t : tones)
        m.amplitudes.push_back (plumora::test::singleBinAmplitude (buffer.getReadPointer (0) + start, window, t.hz, rate));
    return m;
}

class LinearPhaseMagnitude : public testing::TestWithParam<std::tuple<int, double>>
{
};

// Linear Phase keeps the minimum-phase chain's magnitude down into the bass, at every FOCUS.
TEST_P (LinearPhaseMagnitude, MatchesTheMinimumPhaseChainInTheBass)
{
    const auto [quality, rate] = GetParam();
    for (float focus : { 0.f, 50.f, 100.f })
    {
        const auto minimum = measure (rate, quality, false, focus);
        const auto linear = measure (rate, quality, true, focus);
        ASSERT_GT (linear.latency, minimum.latency);
        for (size_t k = 0; k < std::size (tones); ++k)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (linear.amplitudes[k] / minimum.amplitudes[k]), 0.0, tones[k].toleranceDb)
                << tones[k].hz << " Hz, FOCUS " << focus << " %, quality " << quality << ", " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (QualitiesAndRates, LinearPhaseMagnitude,
                          testing::Combine (testing::Values (0, 1, 2, 3), testing::Values (44100.0, 48000.0, 96000.0)),
                          [] (const auto& info) {
                              return "quality" + std::to_string (std::get<0> (info.param)) + "_" + std::to_string ((int) std::get<1> (info.param));
                          });
} // namespace
