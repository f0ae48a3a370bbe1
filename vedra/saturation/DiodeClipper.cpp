#include "vedra/saturation/DiodeClipper.h"
#include "vedra/util/Simd.h"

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

// Each lane one channel.
using Lanes = simd::Double2;
using simd::splat;

/** Diode current shape phi(a) and its derivative d phi / da for a = v / (n Vt), both multiplied by one positive
    scale, so that a Newton step needs a single division and no reciprocal of the exponential. */
struct DiodeTerms
{
    Lanes phi, slope, scale;
};

template <int config>
DiodeTerms diodeShape (Lanes a) noexcept
{
    a = simd::limit (-maxExponent, maxExponent, a);
    if constexpr (config == 0)
    {
        const Lanes e = simd::exp (a);
        return { e - 1.0, e, splat<Lanes> (1.0) };
    }
    else if constexpr (config == 2)
    {
        const Lanes half = simd::exp (0.5 * a), cube = half * half * half; // e^a - e^(-a/2), times e^(a/2)
        return { cube - 1.0, cube + 0.5, half };
    }
    else if constexpr (config == 3)
    {
        const Lanes e = simd::exp (a), square = e * e; // e^a - 2 e^-a + 1, times e^a
        return { square - 2.0 + e, square + 2.0, e };
    }
    else
    {
        const Lanes e = simd::exp (a), square = e * e; // 2 sinh a, times e^a
        return { square - 1.0, square + 1.0, e };
    }
}

/** omega(x), the solution of w + ln w = x: a start that is right at both ends, then two fourth-order
    (Fritsch) steps, which bring it to double precision. */
double wrightOmega (double x) noexcept
{
    if (x < -40.0)
        return std::exp (x); // w = e^x (1 - e^x + ...), the rest is below double precision
    double w = x > 30.0 ? x - std::log (x) : std::log1p (std::exp (x));
    for (int i = 0; i < 2; ++i)
    {
        const double r = x - w - std::log (w);
        const double q = 2.0 * (1.0 + w) * (1.0 + w + 2.0 * r / 3.0);
        w *= 1.0 + r / (1.0 + w) * (q - r) / (q - 2.0 * r);
    }
    return w;
}

/** The exact solution of v + a (e^(v/m) - 1) = d, one diode of emission voltage m; logAOverM = ln(a / m). */
double forwardDiodeVoltage (double d, double a, double m, double logAOverM) noexcept
{
    return d + a - m * wrightOmega (logAOverM + (d + a) / m);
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
    inverseEmissionVoltage = 1.0 / emissionVoltage;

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
    activeSolver = requestedSolver >= 0 && requestedSolver <= 3 ? requestedSolver : 2;
    activeRefinements = refinementIterations.load (std::memory_order_relaxed);
    logSingle = std::log (diodeTerm / emissionVoltage);
    logSeries = std::log (diodeTerm / (2.0 * emissionVoltage));
    logParallel = std::log (2.0 * diodeTerm / emissionVoltage);

    // The knee voltage, where the diodes' conductance meets the resistor's, bounds a Newton step; when the
    // diodes dominate everywhere the knee vanishes, and one emission voltage still lets the iteration move.
    const auto knee = [this] (double ratio) { return emissionVoltage * std::acosh (juce::jmax (ratio, std::cosh (1.0))); };
    maximumStep = knee (emissionVoltage / (2.0 * diodeTerm));
    if (activeConfiguration == 2)
        maximumStep = juce::jmin (maximumStep, 2.0 * knee (emissionVoltage / diodeTerm));
}

template <int config>
void DiodeClipper::processPair (float* first, float* second, ChannelState& firstState, ChannelState& secondState,
                                size_t numSamples) noexcept
{
    // Each lane is one channel with its own state: both solver chains run as one instruction stream.
    Lanes s { firstState.s, secondState.s }, b { firstState.b, secondState.b }, v { firstState.v, secondState.v };
    // The coefficients as lane locals, read once per block rather than from the object in every step.
    const Lanes g = splat<Lanes> (gain), a = splat<Lanes> (diodeTerm), inverseM = splat<Lanes> (inverseEmissionVoltage);
    const Lanes upper = splat<Lanes> (maximumStep), lower = splat<Lanes> (-maximumStep);
    const auto newtonStep = [a, inverseM] (Lanes x, Lanes target) noexcept
    {
        const auto t = diodeShape<config> (x * inverseM);
        return -(a * t.phi + (x - target) * t.scale) / (a * t.slope * inverseM + t.scale);
    };

    if (activeSolver == 0)
    {
        for (size_t i = 0; i < numSamples; ++i)
        {
            const Lanes d = g * (Lanes { first[i], second[i] } - s - b);
            const Lanes y = s + d;
            first[i] = static_cast<float> (y[0]);
            second[i] = static_cast<float> (y[1]);
            const auto terms = diodeShape<config> (y * inverseM);
            b = resistorCurrentScale * terms.phi / terms.scale;
            s = d + y;
        }
    }
    else
    {
        const bool limited = activeSolver == 2, closedForm = activeSolver == 3;
        for (size_t i = 0; i < numSamples; ++i)
        {
            const Lanes d = s + g * (Lanes { first[i], second[i] } - s);
            if (closedForm)
            {
                v = Lanes { wrightOmegaEstimate<config> (d[0]), wrightOmegaEstimate<config> (d[1]) };
                for (int step = 0; step < activeRefinements; ++step)
                    v += newtonStep (v, d);
            }
            else
            {
                // A lane that has converged keeps its solution while the other one goes on.
                auto iterating = ~decltype (v < v) {};
                for (int step = 0; step < maxNewtonSteps && simd::anyOf (iterating); ++step)
                {
                    Lanes delta = newtonStep (v, d);
                    if (limited)
                        delta = simd::limit (lower, upper, delta);
                    v = iterating ? v + delta : v;
                    iterating = iterating & ~(simd::abs (delta) <= newtonTolerance);
                }
            }
            first[i] = static_cast<float> (v[0]);
            second[i] = static_cast<float> (v[1]);
            s = 2.0 * v - s;
        }
    }
    firstState = { s[0], b[0], v[0] };
    secondState = { s[1], b[1], v[1] };
}

template <int config>
void DiodeClipper::processChannels (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    // Two channels share the lanes of one pass; a channel left over is paired with itself.
    for (size_t ch = 0; ch < numChannels; ch += 2)
    {
        const size_t other = juce::jmin (ch + 1, numChannels - 1);
        processPair<config> (block.getChannelPointer (ch), block.getChannelPointer (other), state[ch], state[other],
                             block.getNumSamples());
    }
}

template <int config>
double DiodeClipper::wrightOmegaEstimate (double d) const noexcept
{
    // Away from zero one diode (or one series or parallel pair) carries nearly all the current, and alone it
    // has a closed-form solution; near zero the estimate is off by the other diodes' small conductance.
    const double m = emissionVoltage, a = diodeTerm, magnitude = std::abs (d);
    if constexpr (config == 0)
        return forwardDiodeVoltage (d, a, m, logSingle);
    else if constexpr (config == 2)
        return d >= 0.0 ? forwardDiodeVoltage (d, a, m, logSingle) : -forwardDiodeVoltage (magnitude, a, 2.0 * m, logSeries);
    else if constexpr (config == 3)
        return d >= 0.0 ? forwardDiodeVoltage (d, a, m, logSingle) : -forwardDiodeVoltage (magnitude, 2.0 * a, m, logParallel);
    else
        return std::copysign (forwardDiodeVoltage (magnitude, a, m, logSingle), d);
}

void DiodeClipper::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (updatePending.exchange (false, std::memory_order_acquire))
        updateProcessing();

    const size_t numChannels = juce::jmin (block.getNumChannels(), state.size());
    if (block.getNumSamples() == 0)
        return;
    switch (activeConfiguration)
    {
        case 0:  processChannels<0> (block, numChannels); break;
        case 2:  processChannels<2> (block, numChannels); break;
        case 3:  processChannels<3> (block, numChannels); break;
        default: processChannels<1> (block, numChannels); break;
    }
}
} // namespace vedra
