#include "vedra/saturation/DiodeClipper.h"

#include <cmath>

namespace vedra
{
namespace
{
struct DiodePreset
{
    double emissionCoefficient, saturationCurrent;
};
constexpr DiodePreset presets[] = { { 1.752, 2.52e-9 }, { 1.984, 1.411e-8 }, { 1.6, 2.6e-6 }, { 1.0, 1.0e-7 }, { 2.98, 1.943e-5 } };

constexpr double boltzmann = 1.3806485279e-23, elementaryCharge = 1.602176620898e-19;
constexpr int maxNewtonSteps = 16;
constexpr double newtonTolerance = 1.0e-12;
// Far beyond any real operating point (e^50 times the saturation current); keeps a Newton iterate and the
// unstable explicit scheme finite, in single precision too.
constexpr double maxExponent = 50.0;

/** Diode current shape phi(a) and its derivative d phi / da, for a = v / (n Vt). */
template <int config>
void diodeShape (double a, double& phi, double& slope) noexcept
{
    a = juce::jlimit (-maxExponent, maxExponent, a);
    if constexpr (config == 0)
    {
        const double e = std::exp (a);
        phi = e - 1.0;
        slope = e;
    }
    else if constexpr (config == 2)
    {
        const double half = std::exp (0.5 * a);
        phi = half * half - 1.0 / half;
        slope = half * half + 0.5 / half;
    }
    else if constexpr (config == 3)
    {
        const double e = std::exp (a);
        phi = e - 2.0 / e + 1.0;
        slope = e + 2.0 / e;
    }
    else
    {
        const double e = std::exp (a);
        phi = e - 1.0 / e;
        slope = e + 1.0 / e;
    }
}
} // namespace

void DiodeClipper::prepare (double newSampleRate, int numChannels, int)
{
    sampleRate = newSampleRate;
    state.assign (static_cast<size_t> (juce::jmax (0, numChannels)), {});
    updatePending.store (false);
    updateProcessing();
    reset();
}

void DiodeClipper::reset() noexcept
{
    std::fill (state.begin(), state.end(), ChannelState {});
}

void DiodeClipper::updateProcessing() noexcept
{
    const int model = diodeModel.load (std::memory_order_relaxed);
    double n = emissionCoefficient.load (std::memory_order_relaxed);
    double is = saturationCurrent.load (std::memory_order_relaxed);
    if (model >= 0 && model < static_cast<int> (std::size (presets)))
    {
        n = presets[model].emissionCoefficient;
        is = presets[model].saturationCurrent;
    }

    const double celsius = temperatureCelsius.load (std::memory_order_relaxed);
    thermalVoltage = (273.15 + celsius) * boltzmann / elementaryCharge;
    is *= std::pow (2.0, (celsius - 25.0) / 10.0);
    emissionVoltage = n * thermalVoltage;

    const double r = resistanceOhms.load (std::memory_order_relaxed);
    const double c = capacitanceFarads.load (std::memory_order_relaxed);
    // A corner at or above Nyquist has no bilinear equivalent (the tangent turns negative); keep it just below.
    const double cornerHz = juce::jmin (1.0 / (juce::MathConstants<double>::twoPi * r * c), 0.49 * sampleRate);
    const double prewarped = std::tan (juce::MathConstants<double>::pi * cornerHz / sampleRate);
    gain = prewarped / (1.0 + prewarped);

    resistorCurrentScale = r * is;
    diodeTerm = resistorCurrentScale * gain;

    activeConfiguration = juce::isPositiveAndBelow (configuration.load (std::memory_order_relaxed), 4) ? configuration.load() : 1;
    const int requestedSolver = solver.load (std::memory_order_relaxed);
    activeSolver = requestedSolver == 0 || requestedSolver == 1 ? requestedSolver : 2;

    // The knee voltage, where the diodes' conductance meets the resistor's, bounds a Newton step; when the
    // diodes dominate everywhere the knee vanishes, and one emission voltage still lets the iteration move.
    const auto knee = [this] (double ratio) { return emissionVoltage * std::acosh (juce::jmax (ratio, std::cosh (1.0))); };
    maximumStep = knee (emissionVoltage / (2.0 * diodeTerm));
    if (activeConfiguration == 2)
        maximumStep = juce::jmin (maximumStep, 2.0 * knee (emissionVoltage / diodeTerm));
}

template <int config>
void DiodeClipper::processChannel (float* samples, size_t numSamples, size_t channel, int solverToUse) noexcept
{
    auto& st = state[channel];
    const double inverseEmission = 1.0 / emissionVoltage;
    double phi = 0.0, slope = 0.0;

    if (solverToUse == 0)
    {
        for (size_t i = 0; i < numSamples; ++i)
        {
            const double d = gain * (samples[i] - st.s - st.b);
            const double v = st.s + d;
            samples[i] = static_cast<float> (v);
            diodeShape<config> (v * inverseEmission, phi, slope);
            st.b = resistorCurrentScale * phi;
            st.s = d + v;
        }
        return;
    }

    const bool limited = solverToUse == 2;
    for (size_t i = 0; i < numSamples; ++i)
    {
        const double d = st.s + gain * (samples[i] - st.s);
        double v = st.v;
        for (int step = 0; step < maxNewtonSteps; ++step)
        {
            diodeShape<config> (v * inverseEmission, phi, slope);
            double delta = -(diodeTerm * phi + v - d) / (diodeTerm * slope * inverseEmission + 1.0);
            if (limited)
                delta = juce::jlimit (-maximumStep, maximumStep, delta);
            v += delta;
            if (std::abs (delta) <= newtonTolerance)
                break;
        }
        st.v = v;
        samples[i] = static_cast<float> (v);
        st.s = 2.0 * v - st.s;
    }
}

void DiodeClipper::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (updatePending.exchange (false, std::memory_order_acquire))
        updateProcessing();

    const size_t numChannels = juce::jmin (block.getNumChannels(), state.size());
    const size_t numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        switch (activeConfiguration)
        {
            case 0:  processChannel<0> (samples, numSamples, ch, activeSolver); break;
            case 2:  processChannel<2> (samples, numSamples, ch, activeSolver); break;
            case 3:  processChannel<3> (samples, numSamples, ch, activeSolver); break;
            default: processChannel<1> (samples, numSamples, ch, activeSolver); break;
        }
    }
}
} // namespace vedra
