#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"

#include "vedra/util/VectorOps.h"

#include <cmath>

namespace vedra
{
namespace
{
constexpr int warmUpSamples = 2048;
constexpr float cathodeLeak = 0.001f, plateSupplyVolts = 300.0f, plateLoadSiemens = 1.0e-5f, gridSiemens = 5.0e-6f;
constexpr float gridCurrentOnsetVolts = -0.25109683317977599f;
} // namespace

CommonCathodeTriodeAmplifierStage::CommonCathodeTriodeAmplifierStage()
{
    outputFilter.setType (TPTFilterSVF<float>::highPass);
    outputFilter.setCutoffFrequency (20.0f);
    outputFilter.setResonance (0.70710677f);
}

void CommonCathodeTriodeAmplifierStage::setOperatingPoint (float cathodeVolts, float plateAmps, float gridAmps,
                                                           float quiescentVolts) noexcept
{
    initialCathodeVolts = cathodeVolts;
    initialPlateAmps = plateAmps;
    initialGridAmps = gridAmps;
    quiescentPlateVolts = quiescentVolts;
}

void CommonCathodeTriodeAmplifierStage::prepare (double newSampleRate, int numChannels, int)
{
    step = static_cast<float> (10000.0 / newSampleRate);
    const int channels = juce::jmax (1, numChannels);
    state.assign (static_cast<size_t> (channels), {});
    outputFilter.prepare (channels, newSampleRate);
    warmUpBuffer.setSize (channels, warmUpSamples);
    reset();
}

void CommonCathodeTriodeAmplifierStage::reset() noexcept
{
    for (auto& s : state)
        s = { initialCathodeVolts, initialPlateAmps, initialGridAmps, quiescentPlateVolts };
    outputFilter.reset();
    if (warmUpBuffer.getNumSamples() == 0)
        return;
    // The operating point is only close to the stage's own rest state; running silence through it lets the
    // cathode and the output filter settle before any audio arrives.
    warmUpBuffer.clear();
    process (juce::dsp::AudioBlock<float> (warmUpBuffer));
}

float CommonCathodeTriodeAmplifierStage::tick (ChannelState& s, float x) const noexcept
{
    // Midpoint rule for dVk = (Ip + Ig) - leak * Vk.
    const float h = step;
    const float current = s.plateAmps + s.gridAmps;
    s.cathodeVolts += h * (current - cathodeLeak * (s.cathodeVolts + 0.5f * h * (current - cathodeLeak * s.cathodeVolts)));

    const float v = juce::jlimit (-8.0f, 8.0f, x) * inputGain - s.cathodeVolts; // grid to cathode
    const float t = v + 1.5f + bias;
    const float u = std::abs (t);
    const float sigma = t * (u * u + 3.0f * u + 6.0f) / (((u + 3.0f) * u + 6.0f) * u + 12.0f);

    const float openPlate = 200.0f - plateSwing * ((asymmetry + 1.0f) * sigma - asymmetry);
    s.plateVolts = v > 0.0f ? openPlate * (1.0f - 0.006f * (bias + v)) : openPlate;
    s.plateAmps = (plateSupplyVolts - s.plateVolts) * plateLoadSiemens;

    const float fitted = v > gridCurrentOnsetVolts
                             ? v * v * v * (8.42395e-6f - 9.4496971e-12f * v * v * v) - 0.000669713714f * v * v + 0.0294222496f * v - 0.229719192f
                             : v;
    s.gridAmps = (v - fitted) * gridSiemens;
    return s.plateVolts - quiescentPlateVolts;
}

void CommonCathodeTriodeAmplifierStage::processStage (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Two channels per pass, so that their serial chains overlap.
    const size_t numSamples = block.getNumSamples(), numChannels = block.getNumChannels();
    size_t ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        ChannelState a = state[ch], b = state[ch + 1];
        float* left = block.getChannelPointer (ch);
        float* right = block.getChannelPointer (ch + 1);
        for (size_t i = 0; i < numSamples; ++i)
        {
            left[i] = tick (a, left[i]);
            right[i] = tick (b, right[i]);
        }
        state[ch] = a;
        state[ch + 1] = b;
    }
    if (ch < numChannels)
    {
        ChannelState a = state[ch];
        float* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = tick (a, samples[i]);
        state[ch] = a;
    }
}

void CommonCathodeTriodeAmplifierStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto channels = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), state.size()));
    if (channels.getNumChannels() == 0 || channels.getNumSamples() == 0)
        return;
    processStage (channels);
    // The filter follows the stage and feeds nothing back, so it can run over the whole block.
    outputFilter.process (channels);
    const int numSamples = static_cast<int> (channels.getNumSamples());
    for (size_t ch = 0; ch < channels.getNumChannels(); ++ch)
    {
        float* samples = channels.getChannelPointer (ch);
        VectorOps::scale (samples, -outputGain, numSamples);
        VectorOps::clip (samples, samples, -12.0f, 12.0f, numSamples);
    }
}
} // namespace vedra
