#pragma once

#include "vedra/util/LinearSmoothedValue.h"

namespace vedra
{
/** State-variable filter (topology-preserving transform) with nine responses whose coefficients glide
    over 0.05 s whenever a setting changes, so that automation never clicks. Output = low mix * lp +
    band mix * bp + high mix * hp. Audio thread only; process never allocates. */
template <typename SampleType>
class TPTFilterSVFPlus
{
public:
    enum Type
    {
        lowPass = 0,
        bandPass,     // unity gain at the centre
        highPass,
        bell,         // gain A at the centre
        lowShelf,     // gain A below the cutoff
        highShelf,    // gain A above the cutoff
        notch,
        allPass,
        tilt          // 1/A far below the cutoff, 1 at it, A far above it
    };

    /** Low-pass at 1000 Hz, Q 0.70710677, gain 1, 44100 Hz. */
    TPTFilterSVFPlus();

    /** Response 0..8, one of Type. */
    void setType (int newType) noexcept;
    /** Cutoff (centre, corner) frequency in Hz, below half the sample rate. */
    void setCutoffFrequency (SampleType newCutoffHz) noexcept;
    /** Q, above 0. */
    void setQ (SampleType newQ) noexcept;
    /** Linear amplitude A of the bell, shelves and tilt; held at or above minimumGain (-100 dB). */
    void setGain (SampleType newGain) noexcept;

    int getType() const noexcept { return type; }
    SampleType getCutoffFrequency() const noexcept { return cutoffHz; }
    SampleType getQ() const noexcept { return Q; }
    SampleType getGain() const noexcept { return gain; }

    /** Sizes the states for numChannels and snaps the coefficients to the present settings. */
    void prepare (int numChannels, double sampleRate);

    /** Clears the states and snaps every coefficient glide to its end. */
    void reset();

    /** Filters up to the prepared number of channels in place. */
    void process (const juce::dsp::AudioBlock<SampleType>& block) noexcept;
    /** Channel 0 of a one-channel block through first, a gain and second, the same as first.process, a scale
        by gainBetween and second.process; while neither glides in one sample loop, so that the two
        recursions overlap. */
    static void processCascade (TPTFilterSVFPlus& first, SampleType gainBetween, TPTFilterSVFPlus& second,
                                const juce::dsp::AudioBlock<SampleType>& block) noexcept;

    /** The smallest gain used; a gain of 0 would make the bell and shelf coefficients infinite. */
    static constexpr SampleType minimumGain = SampleType (1.0e-5);

private:
    void updateProcessing() noexcept;
    bool isGliding (int channel) const noexcept;
    /** Runs the per-sample glide while any coefficient of the channel moves; returns the samples done. */
    size_t processGliding (SampleType* x, size_t numSamples, size_t channel) noexcept;
    /** One channel's settled recursion in locals, shared by the loops over one filter and over a cascade. */
    struct SettledChannel
    {
        SampleType z1, z2, g, low, band, high;

        /** kPlusG and h are the filter's, shared by its channels. */
        SampleType tick (SampleType x, SampleType kPlusG, SampleType h) noexcept
        {
            const auto hp = (x - kPlusG * z1 - z2) * h;
            const auto bp = z1 + g * hp;
            const auto lp = z2 + g * bp;
            z1 = g * hp + bp;
            z2 = g * bp + lp;
            return low * lp + band * bp + high * hp;
        }
    };
    SettledChannel loadSettled (size_t channel) const noexcept;
    void storeSettled (size_t channel, const SettledChannel& settled) noexcept;

    /** The settled path from startSample to the end of the block, for NumChannels channels together. */
    template <size_t NumChannels>
    void processSettled (const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel, size_t startSample) noexcept;

    static constexpr double glideSeconds = 0.05;

    LinearSmoothedValue<SampleType> lowMix, bandMix, highMix, gSmoothed, kSmoothed;
    std::vector<SampleType> s1, s2;
    double sampleRate = 44100.0;
    int type = lowPass;
    SampleType cutoffHz = 1000, Q = SampleType (0.70710677), gain = 1;
    SampleType kPlusG = 0, h = 0;
};
} // namespace vedra
