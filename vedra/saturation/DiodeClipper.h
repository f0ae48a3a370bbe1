#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace vedra
{
/** An RC low-pass whose capacitor is shunted by diodes, discretised with the trapezoidal rule and solved per
    sample. Below the diodes' knee it is a first-order low-pass at 1/(2 pi R C); above it the diodes clip
    softly. Setters may run on any thread: they only store values and flag an update, which the next
    process call applies. Everything else runs on the audio thread. */
class DiodeClipper
{
public:
    /** Diode presets 0..4 (emission coefficient, saturation current); any other value uses the stored ones. */
    void setDiodeModel (int newModel) noexcept { store (diodeModel, newModel); }
    /** 0 single diode, 1 antiparallel pair, 2 one diode against two in series, 3 one diode against two in
        parallel; any other value is treated as the antiparallel pair. */
    void setConfiguration (int newConfiguration) noexcept { store (configuration, newConfiguration); }
    /** 0 explicit, 1 Newton, 2 Newton with a limited step, 3 closed form through the Wright omega function
        (exact for a single diode, the dominant diode otherwise) plus the refinement steps. Any other value
        uses the limited-step Newton iteration. */
    void setSolver (int newSolver) noexcept { store (solver, newSolver); }
    /** Newton steps after the Wright-omega estimate, 0..16. */
    void setRefinementIterations (int iterations) noexcept { store (refinementIterations, juce::jlimit (0, 16, iterations)); }
    void setSaturationCurrent (double amps) noexcept { store (saturationCurrent, amps); }
    void setEmissionCoefficient (double n) noexcept { store (emissionCoefficient, n); }
    void setTemperatureCelsius (double celsius) noexcept { store (temperatureCelsius, celsius); }
    void setResistanceOhms (double ohms) noexcept { store (resistanceOhms, ohms); }
    void setCapacitanceFarads (double farads) noexcept { store (capacitanceFarads, farads); }

    /** Stores the rate, sizes the state for numChannels, updates the coefficients and clears the state. */
    void prepare (double sampleRate, int numChannels, int unused);
    void reset() noexcept;
    /** Recomputes the coefficients from the settings; the RC corner is held below 0.49 * sample rate, where the
        bilinear transform still exists. Audio thread (or before processing starts). */
    void updateProcessing() noexcept;
    /** Processes the prepared channels in place, after applying any pending settings. Never allocates. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Thermal voltage in V at the set temperature (after the last update). */
    double getThermalVoltage() const noexcept { return thermalVoltage; }

private:
    template <typename T>
    void store (std::atomic<T>& setting, T value) noexcept
    {
        setting.store (value, std::memory_order_relaxed);
        updatePending.store (true, std::memory_order_release);
    }

    struct ChannelState
    {
        double s = 0, b = 0, v = 0; // integrator state, previous diode term, previous solution
    };

    template <int config>
    void processChannels (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept;
    /** Two channels in the lanes of one pass, or one channel twice (first == second), in place. */
    template <int config>
    void processPair (float* first, float* second, ChannelState& firstState, ChannelState& secondState, size_t numSamples) noexcept;
    template <int config>
    double wrightOmegaEstimate (double d) const noexcept;

    std::atomic<int> diodeModel { 0 }, configuration { 1 }, solver { 3 }, refinementIterations { 0 };
    std::atomic<double> saturationCurrent { 1.0e-12 }, emissionCoefficient { 1.0 }, temperatureCelsius { 25.0 };
    std::atomic<double> resistanceOhms { 1000.0 }, capacitanceFarads { 1.0e-6 };
    std::atomic<bool> updatePending { true };

    double sampleRate = 44100.0;
    // Coefficients of the last update.
    double thermalVoltage = 0.025852, emissionVoltage = 0.025852, inverseEmissionVoltage = 1.0 / 0.025852; // Vt, n Vt
    double resistorCurrentScale = 0.0, gain = 0.0, diodeTerm = 0.0, maximumStep = 0.0; // R Is, G, A = R Is G
    // ln(A / m) for the forward diode (m = n Vt), two in series (A / 2m) and two in parallel (2A / m).
    double logSingle = 0.0, logSeries = 0.0, logParallel = 0.0;
    int activeConfiguration = 1, activeSolver = 3, activeRefinements = 0;

    std::vector<ChannelState> state;
};
} // namespace vedra
