#include <gtest/gtest.h>

#include "ChainHarness.h"
#include "plugin/ParamIDs.h"
#include "support/TestSignals.h"

#include <cmath>
#include <vector>

namespace
{
using plumora::test::ChainHarness;
using plumora::test::TestSignals;

constexpr double rate = 48000.0;
constexpr int preRoll = 12000;  // 0.25 s: the filters, oversamplers and limiter settle
constexpr int measured = 48000; // one second: a whole number of cycles of every test frequency at 48 kHz

/** Energy of everything but the components at multiples of f0 (DC included), relative to the energy at f0,
    in dB. The signal must hold a whole number of cycles of f0, so the harmonics are orthogonal projections. */
double nonHarmonicDbc (const float* x, int n, double f0)
{
    const int cycles = static_cast<int> (std::lround (f0 * n / rate));
    std::vector<double> cosine (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        cosine[static_cast<size_t> (i)] = std::cos (juce::MathConstants<double>::twoPi * i / n);
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += static_cast<double> (x[i]) * x[i];
    double harmonic = 0.0, fundamental = 0.0;
    for (int h = 0; h * cycles < n / 2; ++h)
    {
        double re = 0.0, im = 0.0;
        const auto k = static_cast<long long> (h) * cycles;
        for (int i = 0; i < n; ++i)
        {
            const auto phase = static_cast<size_t> ((k * i) % n);
            re += x[i] * cosine[phase];
            im += x[i] * cosine[(phase + static_cast<size_t> (3 * n / 4)) % static_cast<size_t> (n)];
        }
        const double energy = (h == 0 ? 1.0 : 2.0) * (re * re + im * im) / n;
        harmonic += energy;
        if (h == 1)
            fundamental = energy;
    }
    return 10.0 * std::log10 (juce::jmax (total - harmonic, 1.0e-300) / fundamental);
}

struct Case
{
    int quality;
    bool linearPhase;
    float push;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << "Quality " << c.quality << (c.linearPhase ? ", Linear Phase" : "") << ", PUSH " << c.push;
}

/** The chain's non-harmonic residue for a stereo sine, the worse channel, after the pre-roll. */
double residueDbc (const Case& c, double levelDb, double frequency)
{
    ChainHarness chain (rate, 512, { { ParamIDs::quality, static_cast<float> (c.quality) }, { ParamIDs::linearPhase, c.linearPhase ? 1.0f : 0.0f },
                                     { ParamIDs::push, c.push }, { ParamIDs::harmonics, 0.0f } });
    auto buffer = TestSignals::sine (frequency, juce::Decibels::decibelsToGain (static_cast<float> (levelDb)), rate, preRoll + measured, 2);
    chain.render (buffer);
    double worst = -1000.0;
    for (int ch = 0; ch < 2; ++ch)
        worst = juce::jmax (worst, nonHarmonicDbc (buffer.getReadPointer (ch, preRoll), measured, frequency));
    return worst;
}

class QuietSineResidue : public ::testing::TestWithParam<Case>
{
};

TEST_P (QuietSineResidue, EverythingButTheHarmonicsIsAHundredDecibelsDown)
{
    const Case c = GetParam();
    const std::vector<double> levels = c.push > 0.0f ? std::vector<double> { -60.0, -40.0 } : std::vector<double> { -90.0, -60.0, -40.0, -20.0 };
    for (double level : levels)
        for (double frequency : { 100.0, 997.0, 6997.0, 15000.0 })
        {
            EXPECT_LE (residueDbc (c, level, frequency), -100.0) << level << " dBFS, " << frequency << " Hz";
        }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (float push : { 0.0f, 50.0f })
        for (bool linearPhase : { false, true })
            for (int quality = 0; quality < 4; ++quality)
                cases.push_back ({ quality, linearPhase, push });
    return cases;
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    static const char* names[] = { "Draft", "Good", "Excellent", "Pristine" };
    return std::string (names[info.param.quality]) + (info.param.linearPhase ? "LinearPhase" : "MinimumPhase") + "Push"
           + std::to_string (static_cast<int> (info.param.push));
}

INSTANTIATE_TEST_SUITE_P (EffectLinearity, QuietSineResidue, ::testing::ValuesIn (allCases()), caseName);

/** The largest difference between the chain's outputs for two inputs, in dBFS. */
double largestChangeDb (float push, const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    std::vector<juce::AudioBuffer<float>> outputs { a, b };
    for (auto& output : outputs)
    {
        ChainHarness chain (rate, 512, { { ParamIDs::push, push } });
        chain.render (output);
    }
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (outputs[0].getSample (ch, i) - outputs[1].getSample (ch, i)));
    return juce::Decibels::gainToDecibels (largest, -400.0f);
}

/** The input with every sample moved by one float step up or down (seeded). */
juce::AudioBuffer<float> nudged (juce::AudioBuffer<float> input, juce::int64 seed)
{
    juce::Random random (seed);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, std::nextafter (input.getSample (ch, i), random.nextBool() ? 1.0e9f : -1.0e9f));
    return input;
}
} // namespace

// A rounding-sized change of the input (one float step, about -160 dBFS) may change the output by no more than
// rounding: no branch of any stage may turn it into an audible difference.
TEST (EffectLinearity, OneFloatStepOfInputMovesTheOutputByRoundingOnly)
{
    const int n = 24000;
    const juce::AudioBuffer<float> signals[] = { TestSignals::musicLike (rate, n, 2, 11), TestSignals::whiteNoise (0.3f, n, 2, 12) };
    for (float push : { 0.0f, 50.0f, 100.0f })
        for (int s = 0; s < 2; ++s)
            EXPECT_LE (largestChangeDb (push, signals[s], nudged (signals[s], 13 + s)), -120.0)
                << (s == 0 ? "music" : "noise") << " at PUSH " << push;
}
