#include "tools/render/DemoSignal.h"
#include "tools/render/LoudnessMeter.h"
#include <gtest/gtest.h>

using plumora::render::DemoSignal;
using plumora::render::LoudnessMeter;

namespace
{
/** Energy of `buffer` (both channels) below and above a split frequency, by a one-pole split. */
std::pair<double, double> lowAndHighEnergy (const juce::AudioBuffer<float>& buffer, double sampleRate, double splitHz)
{
    const double a = std::exp (-juce::MathConstants<double>::twoPi * splitHz / sampleRate);
    double low = 0.0, high = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        double state = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = buffer.getSample (ch, i);
            state = x + (state - x) * a;
            low += state * state;
            high += (x - state) * (x - state);
        }
    }
    return { low, high };
}
} // namespace

TEST (DemoSignal, IsDeterministicStereoMusicOfTenSeconds)
{
    const auto demo = DemoSignal::synthesise();
    ASSERT_EQ (demo.getNumChannels(), 2);
    ASSERT_EQ (demo.getNumSamples(), 480000);
    const auto again = DemoSignal::synthesise();
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (demo.getReadPointer (ch), again.getReadPointer (ch), sizeof (float) * 480000), 0);

    EXPECT_NEAR (juce::Decibels::gainToDecibels (demo.getMagnitude (0, demo.getNumSamples())), -1.0f, 0.01f);

    // Stereo, not two copies of one channel.
    double sideEnergy = 0.0;
    for (int i = 0; i < demo.getNumSamples(); ++i)
        sideEnergy += std::pow (demo.getSample (0, i) - demo.getSample (1, i), 2.0);
    EXPECT_GT (sideEnergy, 1.0);

    // Bass and kick below 150 Hz, cymbals above 5 kHz: both present, like a mix.
    const auto [low, high] = lowAndHighEnergy (demo, 48000.0, 150.0);
    EXPECT_GT (low, 100.0);
    EXPECT_GT (lowAndHighEnergy (demo, 48000.0, 5000.0).second, 1.0);
    EXPECT_GT (high, low * 0.1);

    // The intro bar is quieter than the rest, so the loudness moves as music does.
    LoudnessMeter meter;
    ASSERT_TRUE (meter.prepare (2, 48000.0));
    meter.add (demo, 0, demo.getNumSamples());
    const auto figures = meter.getFigures();
    EXPECT_GT (figures.integratedLufs, -20.0);
    EXPECT_LT (figures.integratedLufs, -8.0);
    EXPECT_GT (figures.loudnessRangeLu, 0.5);
}

TEST (LoudnessMeter, MeasuresASineAtItsKnownLoudnessAndPeaks)
{
    // ITU-R BS.1770: a 997 Hz sine at -20 dBFS in both channels of a stereo pair reads -20 LUFS.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> sine (2, (int) (rate * 5));
    const float amplitude = juce::Decibels::decibelsToGain (-20.0f);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate));

    LoudnessMeter meter;
    ASSERT_TRUE (meter.prepare (2, rate));
    for (int start = 0; start < sine.getNumSamples(); start += 1000)   // block by block
        meter.add (sine, start, std::min (1000, sine.getNumSamples() - start));
    const auto figures = meter.getFigures();
    EXPECT_NEAR (figures.integratedLufs, -20.0, 0.1) << "LUFS";
    EXPECT_NEAR (figures.loudnessRangeLu, 0.0, 0.1) << "LU";
    EXPECT_NEAR (figures.samplePeakDbfs, -20.0, 0.01) << "dBFS";
    EXPECT_NEAR (figures.truePeakDbtp, -20.0, 0.1) << "dBTP";

    LoudnessMeter silence;
    ASSERT_TRUE (silence.prepare (1, rate));
    juce::AudioBuffer<float> zeros (1, 48000);
    zeros.clear();
    silence.add (zeros, 0, 48000);
    EXPECT_TRUE (std::isinf (silence.getFigures().integratedLufs));
    EXPECT_TRUE (std::isinf (silence.getFigures().samplePeakDbfs));
}
