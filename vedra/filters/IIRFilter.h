#pragma once

#include <juce_dsp/juce_dsp.h>
#include <array>
#include <vector>

namespace vedra
{
/** A first- or second-order IIR filter (transposed direct form II) of one of twelve designs, one state
    set per channel. Passes audio through untouched until prepared. Setters may be called from the
    audio thread: the design is redone, without allocating, at the start of the next process. */
template <typename SampleType>
class IIRFilter
{
public:
    /** Designs: those of juce::dsp::IIR::Coefficients of the same name, plus the tilt shelf
        (1/gain far below the frequency, gain far above it). */
    enum Type
    {
        firstOrderLowPass = 0,
        firstOrderHighPass,
        firstOrderAllPass,
        lowPass,
        bandPass,
        highPass,
        allPass,
        notch,
        peak,
        lowShelf,
        highShelf,
        tiltShelf
    };

    /** Design, one of Type. */
    void setType (int newType) noexcept;
    /** Cutoff or centre frequency in Hz, below half the sample rate. */
    void setFrequency (SampleType newFrequencyHz) noexcept;
    /** Q of the second-order designs, above 0. */
    void setQ (SampleType newQ) noexcept;
    /** Linear gain factor of the peak, shelf and tilt designs. */
    void setGainFactor (SampleType newGainFactor) noexcept;

    /** Stores the rate, designs the coefficients and sizes and clears the states. */
    void prepare (int numChannels, double sampleRate);

    /** Clears the states. */
    void reset() noexcept;

    /** Filters up to the prepared number of channels in place; does nothing before prepare. */
    void process (const juce::dsp::AudioBlock<SampleType>& block) noexcept;

    /** Order (1 or 2) and coefficients b0..bN, a1..aN of the present design (a0 = 1). */
    int getOrder() const noexcept { return order; }
    const std::array<SampleType, 3>& getNumerator() const noexcept { return b; }
    const std::array<SampleType, 2>& getDenominator() const noexcept { return a; }

private:
    void updateProcessing() noexcept;
    template <int Order>
    void filterBlock (const juce::dsp::AudioBlock<SampleType>& block) noexcept;
    template <int Order, size_t NumChannels>
    void filterChannels (const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel) noexcept;

    std::vector<std::array<SampleType, 2>> state;
    double sampleRate = 44100.0;
    bool prepared = false, needsRecompute = true;
    int type = lowPass, order = 2;
    SampleType frequencyHz = 1000, Q = SampleType (0.70710677), gainFactor = 1;
    std::array<SampleType, 3> b { SampleType (1), SampleType (0), SampleType (0) };
    std::array<SampleType, 2> a { SampleType (0), SampleType (0) };
};
} // namespace vedra
