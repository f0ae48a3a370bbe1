#pragma once

#include "vedra/filters/TPTFilterCascade.h"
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
    /** The block through first, a gain and second, the same as first.process, a scale by gainBetween
        and second.process; while neither glides in one sample loop, so that the two recursions overlap.
        Both are prepared for the same number of channels. */
    static void processCascade (TPTFilterSVFPlus& first, SampleType gainBetween, TPTFilterSVFPlus& second,
                                const juce::dsp::AudioBlock<SampleType>& block) noexcept;

    /** The smallest gain used; a gain of 0 would make the bell and shelf coefficients infinite. */
    static constexpr SampleType minimumGain = SampleType (1.0e-5);

private:
    friend class TPTFilterCascade<SampleType>;

    void updateProcessing() noexcept;
    bool isGliding (int channel) const noexcept;
    /** True while any coefficient of any channel moves. */
    bool isGliding() const noexcept;
    /** Runs the per-sample glide while any coefficient of the channel moves; returns the samples done. */
    size_t processGliding (SampleType* x, size_t numSamples, size_t channel) noexcept;

    static constexpr double glideSeconds = 0.05;

    LinearSmoothedValue<SampleType> lowMix, bandMix, highMix, gSmoothed, kSmoothed;
    TPTSVFSection<SampleType> section; // the coefficients the glides end on
    double sampleRate = 44100.0;
    int type = lowPass;
    SampleType cutoffHz = 1000, Q = SampleType (0.70710677), gain = 1;
};
} // namespace vedra
