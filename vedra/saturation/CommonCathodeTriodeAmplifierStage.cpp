#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"

#include "vedra/util/Simd.h"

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

void CommonCathodeTriodeAmplifierStage::processPair (const juce::dsp::AudioBlock<float>& block, size_t firstChannel,
                                                     size_t secondChannel) noexcept
{
    float* first = block.getChannelPointer (firstChannel);
    float* second = block.getChannelPointer (secondChannel);
    const size_t numSamples = block.getNumSamples();
    const ChannelState& firstState = state[firstChannel];
    const ChannelState& secondState = state[secondChannel];
    // Lanes 0 and 1 carry the channels; the other two follow along unused.
    using Lanes = simd::Float4;
    using simd::splat;
    Lanes cathodeVolts { firstState.cathodeVolts, secondState.cathodeVolts };
    Lanes plateAmps { firstState.plateAmps, secondState.plateAmps };
    Lanes gridAmps { firstState.gridAmps, secondState.gridAmps };
    Lanes plateVolts { firstState.plateVolts, secondState.plateVolts };
    // The output filter follows the stage and feeds nothing back: ticked in the same loop, it runs beside
    // the stage's long sample-to-sample chain instead of after it.
    auto filter = outputFilter.loadLanes<Lanes> (firstChannel, secondChannel);
    // Locals, so that the stores to the samples need not reload the settings.
    const float h = step, gain = inputGain, swing = plateSwing, asym = asymmetry, offset = bias, quiescent = quiescentPlateVolts;
    const float outputScale = -outputGain;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // Midpoint rule for dVk = (Ip + Ig) - leak * Vk.
        const Lanes current = plateAmps + gridAmps;
        cathodeVolts += h * (current - cathodeLeak * (cathodeVolts + 0.5f * h * (current - cathodeLeak * cathodeVolts)));

        const Lanes v = simd::limit (-8.0f, 8.0f, Lanes { first[i], second[i] }) * gain - cathodeVolts; // grid to cathode
        const Lanes t = v + 1.5f + offset;
        const Lanes u = simd::abs (t);
        const Lanes sigma = t * (u * u + 3.0f * u + 6.0f) / (((u + 3.0f) * u + 6.0f) * u + 12.0f);

        // Both sides of each knee are computed and each lane keeps its own: no branch on the signal. Below
        // the plate knee the factor is 1, which leaves the open plate voltage exact and the choice off the
        // sample-to-sample chain.
        const Lanes openPlate = 200.0f - swing * ((asym + 1.0f) * sigma - asym);
        plateVolts = openPlate * (v > 0.0f ? 1.0f - 0.006f * (offset + v) : splat<Lanes> (1.0f));
        plateAmps = (plateSupplyVolts - plateVolts) * plateLoadSiemens;

        const Lanes fitted = v > gridCurrentOnsetVolts
                                 ? v * v * v * (8.42395e-6f - 9.4496971e-12f * v * v * v) - 0.000669713714f * v * v + 0.0294222496f * v - 0.229719192f
                                 : v;
        gridAmps = (v - fitted) * gridSiemens;

        const Lanes y = simd::limit (-12.0f, 12.0f, filter.tick (plateVolts - quiescent) * outputScale);
        first[i] = y[0];
        second[i] = y[1];
    }

    state[firstChannel] = { cathodeVolts[0], plateAmps[0], gridAmps[0], plateVolts[0] };
    state[secondChannel] = { cathodeVolts[1], plateAmps[1], gridAmps[1], plateVolts[1] };
    outputFilter.storeLanes (filter, firstChannel, secondChannel);
}

void CommonCathodeTriodeAmplifierStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), state.size());
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;
    // Two channels share the lanes of one pass; a channel left over is paired with itself.
    for (size_t ch = 0; ch < numChannels; ch += 2)
        processPair (block, ch, juce::jmin (ch + 1, numChannels - 1));
}
} // namespace vedra
