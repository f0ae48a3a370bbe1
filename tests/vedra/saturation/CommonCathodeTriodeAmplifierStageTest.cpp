#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "support/SingleBinDft.h"
#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// vk, ip, ig and vq form one resting point and must change together with the curve settings. For
// PURE, (300 - 177.287231) * 1e-5 gives the listed ip, and ip is close to 0.001 * vk, the balance
// at which the cathode stops moving.
struct TriodeParameters
{
    const char* what;
    float asymmetry, bias, inputGain, outputGain, vk, ip, ig, vq;
};
// The harmonics stage's three parameter sets.
const TriodeParameters parameterSets[] = {
    { "PURE", 0.3f, 0.6f, 0.2f, 0.06f, 1.22739029f, 0.00122712762f, 0.0f, 177.287231f },
    { "WARM", 0.2f, 0.1f, 0.4f, 0.02f, 1.09561658f, 0.00109535386f, 0.0f, 190.464615f },
    { "type 5", 0.0f, 0.0f, 1.0f, 0.016f, 1.16551065f, 0.00116550806f, 0.0f, 183.449188f },
};

void configure (vedra::CommonCathodeTriodeAmplifierStage& stage, const TriodeParameters& p)
{
    stage.setAsymmetry (p.asymmetry);
    stage.setBias (p.bias);
    stage.setInputGain (p.inputGain);
    stage.setOutputGain (p.outputGain);
    stage.setOperatingPoint (p.vk, p.ip, p.ig, p.vq);
}

// Runs the vector through the stage as a single channel and overwrites it, so a caller that still
// needs the input must keep a copy.
void process (vedra::CommonCathodeTriodeAmplifierStage& stage, std::vector<float>& mono)
{
    float* channels[] = { mono.data() };
    stage.process (juce::dsp::AudioBlock<float> (channels, 1, mono.size()));
}
} // namespace

// After loud audio has driven the cathode and the output filter away from rest, a reset stage must be back at
// its operating point and settled: silence in, (near) silence out from the very first sample.
TEST (CommonCathodeTriodeAmplifierStage, ResetStageIsSilentFromTheFirstSample)
{
    for (const auto& p : parameterSets)
    {
        for (const double rate : { 44100.0, 88200.0, 192000.0 })
        {
            vedra::CommonCathodeTriodeAmplifierStage stage;
            configure (stage, p);
            // Prepared for two channels but fed one, so this also covers a block narrower than the
            // prepared width.
            stage.prepare (rate, 2, 0);
            std::vector<float> loud (4096), silence (4096, 0.0f);
            // The tone swings between -2 and 6. Its positive mean pushes the average current, and
            // with it the cathode voltage, away from rest, which a symmetric sine would do far
            // less.
            for (size_t i = 0; i < loud.size(); ++i)
                loud[i] = static_cast<float> (4.0 * std::sin (twoPi * 300.0 * static_cast<double> (i) / rate) + 2.0);
            process (stage, loud);
            {
                // The counter lives only in this scope and both vectors are allocated above it, so
                // it sees just reset and process.
                plumora::test::AllocationCounter counter;
                stage.reset();
                process (stage, silence);
                EXPECT_EQ (counter.getCount(), 0) << "heap allocations in reset or process";
            }
            float worst = 0.0f;
            for (const float y : silence)
                worst = std::max (worst, std::abs (y));
            EXPECT_LT (worst, 1.0e-5f) << p.what << " at " << rate << " Hz: largest output on silence after reset";
        }
    }
}

// The stage must actually amplify and distort: a 1 kHz tone comes out with gain and a second harmonic from the
// asymmetric plate curve, and the output stays within +-12 whatever the input.
TEST (CommonCathodeTriodeAmplifierStage, AmplifiesWithEvenHarmonicsAndBoundedOutput)
{
    constexpr double rate = 96000.0;
    for (const auto& p : parameterSets)
    {
        vedra::CommonCathodeTriodeAmplifierStage stage;
        configure (stage, p);
        stage.prepare (rate, 1, 0);
        // 9600 samples are 0.1 s, or 100 whole cycles at 1 kHz and 200 at 2 kHz, so neither tone
        // leaks into the other's bin. The first n samples let the stage settle and are not
        // measured.
        constexpr int n = 9600;
        std::vector<float> tone (2 * n);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<float> (0.5 * std::sin (twoPi * 1000.0 * static_cast<double> (i) / rate));
        process (stage, tone);
        const double fundamental = plumora::test::singleBinAmplitude (tone.data() + n, n, 1000.0, rate);
        const double second = plumora::test::singleBinAmplitude (tone.data() + n, n, 2000.0, rate);
        EXPECT_GT (fundamental, 0.05) << p.what << ": fundamental amplitude";
        // -60 dB is an amplitude ratio of 0.001: a fundamental of 0.5 needs a second harmonic
        // above 0.0005.
        EXPECT_GT (20.0 * std::log10 (second / fundamental), -60.0) << p.what << ": second harmonic relative to the fundamental";

        std::vector<float> huge (4800);
        for (size_t i = 0; i < huge.size(); ++i)
            huge[i] = static_cast<float> (1.0e6 * std::sin (twoPi * 50.0 * static_cast<double> (i) / rate));
        process (stage, huge);
        for (const float y : huge)
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 12.0f) << p.what << ": output " << y;
    }
}

// Blocks of any size, and channels processed in pairs or alone, give the same samples.
TEST (CommonCathodeTriodeAmplifierStage, BlockSplitsAndChannelPairsAgree)
{
    // A negative onlyChannel processes both channels; otherwise only that channel is processed.
    // The splits must add up to the 2000 samples in the buffer.
    const auto run = [] (const std::vector<int>& splits, int onlyChannel)
    {
        const int numChannels = onlyChannel < 0 ? 2 : 1;
        vedra::CommonCathodeTriodeAmplifierStage stage;
        configure (stage, parameterSets[0]);
        stage.prepare (48000.0, numChannels, 0);
        juce::AudioBuffer<float> buffer (2, 2000);
        // The fixed seed, and filling both channels even when one is used, give every run
        // identical input.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> uniform (-2.0f, 2.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2000; ++i)
                buffer.setSample (ch, i, uniform (random));
        juce::dsp::AudioBlock<float> block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (
            static_cast<size_t> (juce::jmax (0, onlyChannel)), static_cast<size_t> (numChannels));
        size_t start = 0;
        for (const int n : splits)
        {
            stage.process (block.getSubBlock (start, static_cast<size_t> (n)));
            start += static_cast<size_t> (n);
        }
        // In a single-channel run the other channel still holds raw noise, so callers may compare
        // only the one they asked for.
        return buffer;
    };
    const auto whole = run ({ 2000 }, -1);
    const auto split = run ({ 1, 0, 513, 7, 1000, 1, 478 }, -1);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto alone = run ({ 2000 }, ch);
        for (int i = 0; i < 2000; ++i)
        {
            ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "split blocks: channel " << ch << ", sample " << i;
            ASSERT_EQ (whole.getSample (ch, i), alone.getSample (ch, i)) << "channel alone: channel " << ch << ", sample " << i;
        }
    }
}

namespace
{
/** The stage as its equations read, one channel and one sample at a time with branches at the knees (the
    midpoint rule for the cathode, the plate and grid currents from the voltages), followed by the same output
    filter, gain and clip: the reference for the stage's rearranged arithmetic and its lanes. */
class ScalarTriodeReference
{
public:
    ScalarTriodeReference (const TriodeParameters& p, double rate, int numChannels)
        : parameters (p), step (static_cast<float> (10000.0 / rate)), states (static_cast<size_t> (numChannels))
    {
        filter.setType (vedra::TPTFilterSVF<float>::highPass);
        filter.setCutoffFrequency (20.0f);
        filter.setResonance (0.70710677f);
        filter.prepare (numChannels, rate);
        // The initialiser follows the field order of State: cathode volts, plate amps, grid amps,
        // plate volts.
        for (auto& s : states)
            s = { p.vk, p.ip, p.ig, p.vq };
        // The listed operating point is not an exact balance, so the model runs 2048 silent
        // samples through tick and filter before real input. The length affects the starting state
        // and therefore the exact comparison.
        juce::AudioBuffer<float> silence (numChannels, 2048);
        silence.clear();
        process (silence);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, tick (states[static_cast<size_t> (ch)], buffer.getSample (ch, i)));
        filter.process (juce::dsp::AudioBlock<float> (buffer));
        // The plate voltage falls as the input rises, so the negative gain turns the signal
        // upright again before the clip.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, juce::jlimit (-12.0f, 12.0f, buffer.getSample (ch, i) * -parameters.outputGain));
    }

private:
    struct State
    {
        float cathodeVolts, plateAmps, gridAmps, plateVolts;
    };

    // Advances one channel by one sample: cathode first, then plate, then grid. The cathode uses
    // the currents left by the previous sample, which avoids solving a feedback loop within the
    // sample.
    float tick (State& s, float x) const
    {
        const float h = step, bias = parameters.bias, asymmetry = parameters.asymmetry;
        const float current = s.plateAmps + s.gridAmps;
        // A midpoint step: the inner bracket estimates the cathode voltage half a step ahead, and
        // the slope there is applied over the full step. For a held current the voltage closes 10
        // / rate of its gap per sample, a time constant of about 0.1 s.
        s.cathodeVolts += h * (current - 0.001f * (s.cathodeVolts + 0.5f * h * (current - 0.001f * s.cathodeVolts)));

        const float v = juce::jlimit (-8.0f, 8.0f, x) * parameters.inputGain - s.cathodeVolts;
        const float t = v + 1.5f + bias;
        const float u = std::abs (t);
        // An odd, tanh-like curve without a call to tanh. With P = u^3 + 3u^2 + 6u its size is P /
        // (P + 12), so it stays below 1; t = 1 gives 10 / 22, about 0.4545.
        const float sigma = t * (u * u + 3.0f * u + 6.0f) / (((u + 3.0f) * u + 6.0f) * u + 12.0f);

        // For PURE at rest v is -1.2274 and t is 0.8726, so sigma is about 0.4055 and the plate
        // sits near 177.287 V, the listed vq.
        const float openPlate = 200.0f - 100.0f * ((asymmetry + 1.0f) * sigma - asymmetry);
        // With a nonzero bias the two branches differ at v = 0, so the strict comparison decides
        // which value that point gets.
        s.plateVolts = v > 0.0f ? openPlate * (1.0f - 0.006f * (bias + v)) : openPlate;
        s.plateAmps = (300.0f - s.plateVolts) * 1.0e-5f;

        // Below the knee fitted equals v, which makes the grid current exactly zero.
        const float fitted = v > -0.25109683317977599f
                                 ? v * v * v * (8.42395e-6f - 9.4496971e-12f * v * v * v) - 0.000669713714f * v * v + 0.0294222496f * v - 0.229719192f
                                 : v;
        s.gridAmps = (v - fitted) * 5.0e-6f;
        return s.plateVolts - parameters.vq;
    }

    TriodeParameters parameters;
    float step;
    std::vector<State> states;
    vedra::TPTFilterSVF<float> filter;
};
} // namespace

// Channels side by side in SIMD lanes, knees chosen without branches, the recursion's arithmetic rearranged to
// shorten its chain: the output must follow the equations as they read, for each parameter set, mono and stereo,
// in random blocks (many of 0 and 1 samples), on a signal that crosses both knees, clips at the input and swings
// the cathode. Only rounding may differ, which the cathode's long memory carries on (and which can move a sample
// across the plate knee, whose factor steps by 0.006 * bias): at least 78 dB down on the output (it is 82 to 112 dB
// down), where a plate coefficient 0.1 % off shows at -70 dB.
TEST (CommonCathodeTriodeAmplifierStage, FollowsTheEquationsAsTheyRead)
{
    constexpr double rate = 88200.0;
    constexpr int n = 8000;
    for (const auto& p : parameterSets)
    {
        for (const int numChannels : { 1, 2, 3 })
        {
            juce::AudioBuffer<float> input (numChannels, n);
            std::mt19937 random (5);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double envelope = 12.0 * std::sin (twoPi * 3.0 * i / rate + ch);
                    input.setSample (ch, i, static_cast<float> (envelope * std::sin (twoPi * (300.0 + 500.0 * ch) * i / rate)) + noise (random));
                }

            auto expected = input;
            ScalarTriodeReference reference (p, rate, numChannels);
            reference.process (expected);

            vedra::CommonCathodeTriodeAmplifierStage stage;
            configure (stage, p);
            stage.prepare (rate, numChannels, 0);
            auto output = input;
            plumora::test::RandomBlockSplitter splitter (17, 300);
            splitter.process (juce::dsp::AudioBlock<float> (output), [&] (const juce::dsp::AudioBlock<float>& b) { stage.process (b); });

            double errorEnergy = 0.0, outputEnergy = 0.0;
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double error = output.getSample (ch, i) - expected.getSample (ch, i);
                    errorEnergy += error * error;
                    outputEnergy += expected.getSample (ch, i) * static_cast<double> (expected.getSample (ch, i));
                }
            EXPECT_LT (10.0 * std::log10 (errorEnergy / outputEnergy), -78.0) << p.what << ", " << numChannels << " channels";
        }
    }
}
