#include <gtest/gtest.h>

#include "support/SingleBinDft.h"
#include "vedra/saturation/DiodeClipper.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586, pi = 3.141592653589793;

void process (vedra::DiodeClipper& clipper, std::vector<float>& mono)
{
    float* channels[] = { mono.data() };
    clipper.process (juce::dsp::AudioBlock<float> (channels, 1, mono.size()));
}

double diodeCurrentShape (int configuration, double a)
{
    switch (configuration)
    {
        case 0: return std::exp (a) - 1.0;
        case 2: return std::exp (a) - std::exp (-0.5 * a);
        case 3: return std::exp (a) - 2.0 * std::exp (-a) + 1.0;
        default: return 2.0 * std::sinh (a);
    }
}

/** The harmonics stage's GRIT clipper: preset 0, 100 kOhm and 20 kHz, 30 degrees C. */
void configureGrit (vedra::DiodeClipper& clipper, int configuration, int solver)
{
    clipper.setDiodeModel (0);
    clipper.setConfiguration (configuration);
    clipper.setSolver (solver);
    clipper.setTemperatureCelsius (30.0);
    clipper.setResistanceOhms (1.0e5);
    clipper.setCapacitanceFarads (7.957747154594768e-11);
}
} // namespace

// A 1 mV sine stays far below the diodes' knee: the clipper is then the bilinear RC low-pass, whose magnitude is
// 1 / sqrt(1 + (tan(w/2) / tan(pi fc / fs))^2), -3.01 dB at fc = 1/(2 pi R C) = 1 kHz.
TEST (DiodeClipper, BelowTheKneeIsTheRCLowPass)
{
    constexpr double rate = 48000.0, cornerHz = 1000.0;
    const double prewarped = std::tan (pi * cornerHz / rate);
    for (const int solver : { 0, 1, 2, 3 })
    {
        for (const int configuration : { 0, 1, 2, 3 })
        {
            for (const double hz : { 100.0, 1000.0, 4000.0, 15000.0 })
            {
                vedra::DiodeClipper clipper;
                clipper.setSolver (solver);
                clipper.setConfiguration (configuration);
                clipper.setResistanceOhms (1000.0);
                clipper.setCapacitanceFarads (1.0 / (twoPi * 1000.0 * cornerHz));
                clipper.prepare (rate, 1, 0);

                constexpr int warmUp = 4800, n = 4800; // whole cycles of every test frequency
                std::vector<float> signal (warmUp + n);
                for (size_t i = 0; i < signal.size(); ++i)
                    signal[i] = static_cast<float> (1.0e-3 * std::sin (twoPi * hz * static_cast<double> (i) / rate));
                process (clipper, signal);

                const double measuredDb = 20.0 * std::log10 (plumora::test::singleBinAmplitude (signal.data() + warmUp, n, hz, rate) / 1.0e-3);
                const double ratio = std::tan (pi * hz / rate) / prewarped;
                const double expectedDb = -10.0 * std::log10 (1.0 + ratio * ratio);
                EXPECT_NEAR (measuredDb, expectedDb, 0.01) << "solver " << solver << ", configuration " << configuration << " at " << hz << " Hz";
            }
        }
    }
}

// Two sines peaking near 1.2 * level into the GRIT clipper at 2x of 44.1 kHz. The reference solves the same
// trapezoidal step by bisection, which cannot fail to converge; a Newton solver must land on it, and no solver may
// produce anything but finite samples. The plain Newton iteration, which can overshoot into the exponential and
// then crawl back one emission voltage per step, is held to convergence only up to 5 V. The Wright-omega
// estimate is exact for one diode and within a millivolt for the pairs; two refinements make it converge.
// A tolerance of 0 asks for finite samples only (the explicit scheme is a different discretisation).
TEST (DiodeClipper, SolversConvergeOnALoudSignal)
{
    constexpr double rate = 88200.0;
    const double vt = (273.15 + 30.0) * 1.3806485279e-23 / 1.602176620898e-19;
    const double emission = 1.752 * vt, is = 2.52e-9 * std::pow (2.0, 0.5);
    const double prewarped = std::tan (pi * 20000.0 / rate), g = prewarped / (1.0 + prewarped);
    const double a = 1.0e5 * is * g;

    struct Case { int solver, refinements; double level, tolerance; };
    const Case cases[] = { { 0, 0, 10.0, 0.0 }, { 1, 0, 5.0, 1.0e-6 }, { 1, 0, 10.0, 0.0 }, { 2, 0, 10.0, 1.0e-6 },
                           { 3, 0, 10.0, 1.0e-3 }, { 3, 2, 10.0, 1.0e-6 } };
    for (const auto& c : cases)
    {
        std::vector<float> input (8820);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<float> (c.level * std::sin (twoPi * 1000.0 * static_cast<double> (i) / rate)
                                           + 0.2 * c.level * std::sin (twoPi * 7300.0 * static_cast<double> (i) / rate));

        for (const int configuration : { 0, 1, 2, 3 })
        {
            std::vector<double> reference (input.size());
            double s = 0.0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                const double d = s + g * (input[i] - s);
                double low = std::min (0.0, d), high = std::max (0.0, d);
                for (int it = 0; it < 70; ++it)
                {
                    const double mid = 0.5 * (low + high);
                    (mid + a * diodeCurrentShape (configuration, mid / emission) - d > 0.0 ? high : low) = mid;
                }
                reference[i] = 0.5 * (low + high);
                s = 2.0 * reference[i] - s;
            }

            vedra::DiodeClipper clipper;
            configureGrit (clipper, configuration, c.solver);
            clipper.setRefinementIterations (c.refinements);
            clipper.prepare (rate, 1, 0);
            auto output = input;
            process (clipper, output);

            // Relative above 1 V, where single-precision output rounds to about 6e-8 V per volt.
            double worst = 0.0;
            bool finite = true;
            for (size_t i = 0; i < output.size(); ++i)
            {
                finite = finite && std::isfinite (output[i]);
                worst = std::max (worst, std::abs (output[i] - reference[i]) / std::max (1.0, std::abs (reference[i])));
            }
            EXPECT_TRUE (finite) << "solver " << c.solver << ", configuration " << configuration << ", " << c.level << " V";
            if (c.tolerance > 0.0)
                EXPECT_LT (worst, c.tolerance) << "solver " << c.solver << " (" << c.refinements << " refinements), configuration "
                                               << configuration << ", " << c.level << " V: worst deviation from the bisection solution";
        }
    }
}

// Settings may arrive from another thread; they take effect at the next block, and an unknown solver or
// configuration still gives a working clipper.
TEST (DiodeClipper, SettingsApplyAtTheNextBlockAndEveryValueIsServed)
{
    vedra::DiodeClipper clipper;
    clipper.prepare (48000.0, 2, 0);
    const double vtAt25 = clipper.getThermalVoltage();
    clipper.setTemperatureCelsius (75.0);
    EXPECT_DOUBLE_EQ (clipper.getThermalVoltage(), vtAt25) << "a setter alone must not touch the coefficients";
    std::vector<float> silence (16, 0.0f);
    process (clipper, silence);
    EXPECT_NEAR (clipper.getThermalVoltage(), 348.15 * 1.3806485279e-23 / 1.602176620898e-19, 1.0e-12);

    for (const int odd : { -1, 4, 99 })
    {
        vedra::DiodeClipper other;
        other.setSolver (odd);
        other.setConfiguration (odd);
        other.setDiodeModel (odd);
        other.prepare (48000.0, 1, 0);
        std::vector<float> loud (4800);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = static_cast<float> (20.0 * std::sin (twoPi * 500.0 * static_cast<double> (i) / 48000.0));
        process (other, loud);
        for (const float y : loud)
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 20.0f) << "setting " << odd << " gave " << y;
    }
}

// Channels are solved two at a time; each must still come out exactly as it does alone.
TEST (DiodeClipper, ChannelsProcessedTogetherMatchEachChannelAlone)
{
    constexpr double rate = 88200.0;
    for (const int solver : { 0, 1, 2, 3 })
    {
        juce::AudioBuffer<float> stereo (3, 2000);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 2000; ++i)
                stereo.setSample (ch, i, static_cast<float> ((3.0 + ch) * std::sin (twoPi * (400.0 + 300.0 * ch) * i / rate)));
        const juce::AudioBuffer<float> input (stereo);

        vedra::DiodeClipper together;
        configureGrit (together, 1, solver);
        together.setRefinementIterations (1);
        together.prepare (rate, 3, 0);
        together.process (juce::dsp::AudioBlock<float> (stereo));

        for (int ch = 0; ch < 3; ++ch)
        {
            vedra::DiodeClipper alone;
            configureGrit (alone, 1, solver);
            alone.setRefinementIterations (1);
            alone.prepare (rate, 1, 0);
            std::vector<float> mono (input.getReadPointer (ch), input.getReadPointer (ch) + 2000);
            process (alone, mono);
            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ (stereo.getSample (ch, i), mono[static_cast<size_t> (i)]) << "solver " << solver << ", channel " << ch << ", sample " << i;
        }
    }
}
