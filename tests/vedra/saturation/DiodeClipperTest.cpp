#include <gtest/gtest.h>

#include "support/RandomBlockSplitter.h"
#include "support/SingleBinDft.h"
#include "vedra/saturation/DiodeClipper.h"

#include <algorithm>
#include <cmath>
#include <random>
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

namespace
{
/** The clipper as it was first written, one channel at a time in double with std::exp: the trapezoidal step
    solved by Newton's method from the previous solution (solvers 1 and 2, the second with the step limited to
    the knee voltage), or the explicit scheme (solver 0). Preset 0 diodes; the reference for the lanes. */
class ScalarDiodeReference
{
public:
    ScalarDiodeReference (int config, int solverToUse, double rate, double celsius, double ohms, double farads)
        : configuration (config), solver (solverToUse)
    {
        const double vt = (273.15 + celsius) * 1.3806485279e-23 / 1.602176620898e-19;
        const double is = 2.52e-9 * std::pow (2.0, (celsius - 25.0) / 10.0);
        m = 1.752 * vt;
        inverseM = 1.0 / m;
        const double cornerHz = std::min (1.0 / (twoPi * ohms * farads), 0.49 * rate);
        const double prewarped = std::tan (pi * cornerHz / rate);
        g = prewarped / (1.0 + prewarped);
        currentScale = ohms * is;
        a = currentScale * g;
        const auto knee = [this] (double ratio) { return m * std::acosh (std::max (ratio, std::cosh (1.0))); };
        maximumStep = knee (m / (2.0 * a));
        if (configuration == 2)
            maximumStep = std::min (maximumStep, 2.0 * knee (m / a));
    }

    float process (float x)
    {
        if (solver == 0)
        {
            const double d = g * (x - s - b);
            const double y = s + d;
            const auto t = shape (y * inverseM);
            b = currentScale * t.phi / t.scale;
            s = d + y;
            return static_cast<float> (y);
        }
        const double d = s + g * (x - s);
        for (int step = 0; step < 16; ++step)
        {
            const auto t = shape (v * inverseM);
            double delta = -(a * t.phi + (v - d) * t.scale) / (a * t.slope * inverseM + t.scale);
            if (solver == 2)
                delta = juce::jlimit (-maximumStep, maximumStep, delta);
            v += delta;
            if (std::abs (delta) <= 1.0e-12)
                break;
        }
        s = 2.0 * v - s;
        return static_cast<float> (v);
    }

private:
    struct Terms
    {
        double phi, slope, scale;
    };

    Terms shape (double x) const
    {
        x = juce::jlimit (-50.0, 50.0, x);
        switch (configuration)
        {
            case 0: { const double e = std::exp (x); return { e - 1.0, e, 1.0 }; }
            case 2: { const double h = std::exp (0.5 * x), c = h * h * h; return { c - 1.0, c + 0.5, h }; }
            case 3: { const double e = std::exp (x), q = e * e; return { q - 2.0 + e, q + 2.0, e }; }
            default: { const double e = std::exp (x), q = e * e; return { q - 1.0, q + 1.0, e }; }
        }
    }

    int configuration, solver;
    double m = 0, inverseM = 0, g = 0, currentScale = 0, a = 0, maximumStep = 0;
    double s = 0, b = 0, v = 0;
};
} // namespace

// Both channels in two double lanes with the table exponential: against the scalar clipper with std::exp, every
// sample must agree to the rounding of its float output (within 1e-6 V per volt, at least 1 V), for GRIT and the
// other configurations and solvers, mono and stereo, fed in random blocks (many of 0 and 1 samples) with a signal
// from a whisper to far into clipping.
TEST (DiodeClipper, LanesMatchTheScalarClipperToFloatRounding)
{
    struct Setting { int configuration, solver; double rate; };
    const Setting settings[] = { { 1, 2, 88200.0 }, { 1, 2, 192000.0 }, { 1, 1, 88200.0 }, { 0, 2, 88200.0 },
                                 { 2, 2, 88200.0 }, { 3, 2, 88200.0 }, { 1, 0, 88200.0 }, { 3, 0, 48000.0 } };
    constexpr int n = 12000;
    for (const auto& setting : settings)
    {
        for (const int numChannels : { 1, 2, 3 })
        {
            juce::AudioBuffer<float> input (numChannels, n);
            std::mt19937 random (9);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double level = 8.0 * std::pow (std::sin (pi * i / n), 4.0);
                    input.setSample (ch, i, static_cast<float> (level * (std::sin (twoPi * (700.0 + 400.0 * ch) * i / setting.rate) + noise (random))));
                }

            vedra::DiodeClipper clipper;
            configureGrit (clipper, setting.configuration, setting.solver);
            clipper.prepare (setting.rate, numChannels, 0);
            auto output = input;
            plumora::test::RandomBlockSplitter splitter (23, 400);
            splitter.process (juce::dsp::AudioBlock<float> (output), [&] (const juce::dsp::AudioBlock<float>& b) { clipper.process (b); });

            double worst = 0.0;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                ScalarDiodeReference reference (setting.configuration, setting.solver, setting.rate, 30.0, 1.0e5, 7.957747154594768e-11);
                for (int i = 0; i < n; ++i)
                {
                    const float expected = reference.process (input.getSample (ch, i));
                    const float actual = output.getSample (ch, i);
                    worst = std::max (worst, std::abs (static_cast<double> (actual) - expected) / std::max (1.0, std::abs (static_cast<double> (expected))));
                }
            }
            EXPECT_LT (worst, 1.0e-6) << "configuration " << setting.configuration << ", solver " << setting.solver << " at "
                                      << setting.rate << " Hz, " << numChannels << " channels: worst relative deviation";
        }
    }
}
