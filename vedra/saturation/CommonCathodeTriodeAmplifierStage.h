#pragma once

#include "vedra/filters/TPTFilterSVF.h"

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace vedra
{
/** A common-cathode triode stage: cathode RC integrated per sample, a rational plate characteristic with
    asymmetry and bias, plate load, grid current, and a DC-blocking high-pass on the plate swing. No latency.
    A reset stage has already run through 2048 samples of silence, so it starts settled.
    Audio thread only; settings are read per sample, the operating point at reset. */
class CommonCathodeTriodeAmplifierStage
{
public:
    CommonCathodeTriodeAmplifierStage();

    /** Sizes the state and the warm-up buffer, prepares the output filter and resets. Allocates. */
    void prepare (double sampleRate, int numChannels, int unused);
    /** Returns every channel to the operating point and settles the stage on silence. Never allocates. */
    void reset() noexcept;
    /** Processes the prepared channels in place; output within +-12. Never allocates. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Initial cathode voltage (V), plate and grid currents (A), and the quiescent plate voltage (V) that is
        subtracted before the output filter. Applied at the next reset. */
    void setOperatingPoint (float cathodeVolts, float plateAmps, float gridAmps, float quiescentPlateVolts) noexcept;
    void setPlateSwing (float newPlateSwing) noexcept { plateSwing = newPlateSwing; }
    void setAsymmetry (float newAsymmetry) noexcept { asymmetry = newAsymmetry; }
    void setBias (float newBias) noexcept { bias = newBias; }
    void setInputGain (float newGain) noexcept { inputGain = newGain; }
    void setOutputGain (float newGain) noexcept { outputGain = newGain; }

private:
    /** Channels firstChannel and secondChannel of the block in place, in the lanes of one pass, or one
        channel twice (the same index). */
    void processPair (const juce::dsp::AudioBlock<float>& block, size_t firstChannel, size_t secondChannel) noexcept;

    float initialCathodeVolts = 1.16551065f, initialPlateAmps = 0.00116550806f, initialGridAmps = 0.0f;
    float quiescentPlateVolts = 183.449188f;
    float step = 10000.0f / 44100.0f, plateSwing = 100.0f, asymmetry = 0.0f, bias = 0.0f;
    float inputGain = 1.0f, outputGain = 0.016f;

    TPTFilterSVF<float> outputFilter;
    std::vector<float> nextCathodeVolts; // per channel, at its next sample
    juce::AudioBuffer<float> warmUpBuffer;
};
} // namespace vedra
