#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"

#include "vedra/util/Simd.h"

#include <algorithm>

namespace vedra
{
namespace
{
constexpr int warmUpSamples = 2048;
constexpr float cathodeLeak = 0.001f, plateSupplyVolts = 300.0f, plateLoadSiemens = 1.0e-5f, gridSiemens = 5.0e-6f;
constexpr float gridCurrentOnsetVolts = -0.25109683317977599f;

/** The midpoint rule for dVk = (Ip + Ig) - leak * Vk over a step h, solved for the new voltage:
    Vk' = keep * Vk + take * (Ip + Ig). */
struct CathodeStep
{
    float keep, take;
};

CathodeStep cathodeStep (float h) noexcept
{
    const float hl = h * cathodeLeak;
    return { 1.0f - hl * (1.0f - 0.5f * hl), h * (1.0f - 0.5f * hl) };
}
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
    nextCathodeVolts.assign (static_cast<size_t> (channels), 0.0f);
    outputFilter.prepare (channels, newSampleRate);
    warmUpBuffer.setSize (channels, warmUpSamples);
    reset();
}

void CommonCathodeTriodeAmplifierStage::reset() noexcept
{
    const auto [keep, take] = cathodeStep (step);
    std::fill (nextCathodeVolts.begin(), nextCathodeVolts.end(), keep * initialCathodeVolts + take * (initialPlateAmps + initialGridAmps));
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
    // Lanes 0 and 1 carry the channels; the other two follow along unused.
    using Lanes = simd::Float4;
    using simd::splat;
    Lanes cathodeVolts { nextCathodeVolts[firstChannel], nextCathodeVolts[secondChannel] };
    // The output filter follows the stage and feeds nothing back: ticked in the same loop, it runs beside
    // the stage's long sample-to-sample chain instead of after it.
    auto filter = outputFilter.loadLanes<Lanes> (firstChannel, secondChannel);
    // Locals, so that the stores to the samples need not reload the settings.
    const float gain = inputGain, offset = bias, quiescent = quiescentPlateVolts;
    const float outputScale = -outputGain;
    const auto [keep, take] = cathodeStep (step);
    const float centre = 1.5f + offset;
    // The open plate voltage 200 - swing ((asym + 1) sigma - asym) as rest - slope * sigma.
    const float rest = 200.0f + plateSwing * asymmetry, slope = plateSwing * (asymmetry + 1.0f);
    // What the cathode takes of the plate current (supply - plate volts) * load, as the open plate voltage's
    // two terms scale it.
    const float takeSupply = take * plateLoadSiemens * plateSupplyVolts, takeRest = take * plateLoadSiemens * rest;
    const float takePerSigma = take * plateLoadSiemens * slope;
    // ... and of the grid current (v - fitted (v)) * conductance above its onset, a polynomial in v.
    const float takeGrid = take * gridSiemens;
    const float grid6 = takeGrid * 9.4496971e-12f, grid3 = takeGrid * -8.42395e-6f, grid2 = takeGrid * 0.000669713714f;
    const float grid1 = takeGrid * (1.0f - 0.0294222496f), grid0 = takeGrid * 0.229719192f;

    // The recursion runs from the cathode voltage through the plate and grid currents and back, sample after
    // sample: the new voltage is keep * Vk plus sums of terms that each depend on v or on sigma alone, so that
    // the chain passes through as few operations as it can, the polynomials in halves that run side by side.
    for (size_t i = 0; i < numSamples; ++i)
    {
        const Lanes v = simd::limit (-8.0f, 8.0f, Lanes { first[i], second[i] }) * gain - cathodeVolts; // grid to cathode
        const Lanes t = v + centre;
        const Lanes u = simd::abs (t);
        // t (u^2 + 3 u + 6) / (u^3 + 3 u^2 + 6 u + 12)
        const Lanes square = u * u, linear = 3.0f * u + 6.0f;
        const Lanes sigma = t * (square + linear) / ((u + 3.0f) * square + (linear + linear));

        // Both sides of each knee are computed and each lane keeps its own: no branch on the signal. Below
        // the plate knee the factor is 1, which leaves the open plate voltage exact.
        const Lanes factor = v > 0.0f ? 1.0f - 0.006f * (offset + v) : splat<Lanes> (1.0f);
        const Lanes plateVolts = rest * factor - (slope * factor) * sigma;

        const Lanes v2 = v * v, v3 = v2 * v;
        const Lanes takenByGrid = v > gridCurrentOnsetVolts ? (grid6 * v3 + grid3) * v3 + (grid2 * v2 + (grid1 * v + grid0)) : Lanes {};
        const Lanes beside = (keep * cathodeVolts + (takeSupply - takeRest * factor)) + takenByGrid;
        cathodeVolts = beside + (takePerSigma * factor) * sigma;

        const Lanes y = simd::limit (-12.0f, 12.0f, filter.tick (plateVolts - quiescent) * outputScale);
        first[i] = y[0];
        second[i] = y[1];
    }

    nextCathodeVolts[firstChannel] = cathodeVolts[0];
    nextCathodeVolts[secondChannel] = cathodeVolts[1];
    outputFilter.storeLanes (filter, firstChannel, secondChannel);
}

void CommonCathodeTriodeAmplifierStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), nextCathodeVolts.size());
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;
    // Two channels share the lanes of one pass; a channel left over is paired with itself.
    for (size_t ch = 0; ch < numChannels; ch += 2)
        processPair (block, ch, juce::jmin (ch + 1, numChannels - 1));
}
} // namespace vedra
