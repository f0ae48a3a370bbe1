#pragma once

#include <juce_dsp/juce_dsp.h>
#include "vedra/drive/CompensationCurve.h"
#include "vedra/util/LinearSmoothedValue.h"

namespace vedra
{
/** A smoothed drive gain (one linear ramp per channel) that also yields the make-up gain read from a
    CompensationCurve at the very same smoothed drive, so gain and make-up move together sample by
    sample. While a ramp runs the make-up is kept per sample; once settled it is one scalar.
    prepare allocates; everything else is real-time safe and runs on the audio thread. */
class LinearSmoothedValueWithCompensation
{
public:
    /** One channel at 44100 Hz, drive 1, ramp 0.05 s, compensation enabled. */
    LinearSmoothedValueWithCompensation();

    /** Sizes the make-up buffer for numChannels x maximumBlockSize and resets. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Snaps every channel to its target; make-up buffer 1, single make-up 1. */
    void reset() noexcept;

    /** New linear drive for every channel; a differing target ramps over floor(0.05 s x rate) samples
        from the present value (jumps when that is below one sample). */
    void setTargetValue (float newDrive) noexcept;

    /** Multiplies the block by the smoothed drive and records the make-up gain for it. At most the
        prepared channels and block size are handled; further channels are left alone. */
    void applyGain (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Multiplies the block by the make-up recorded by the last applyGain (nothing when disabled). */
    void applyCompensation (const juce::dsp::AudioBlock<float>& block) noexcept;

    void setCompensationEnabled (bool shouldBeEnabled) noexcept { compensationEnabled = shouldBeEnabled; }
    bool isCompensationEnabled() const noexcept { return compensationEnabled; }

    /** True while any channel's drive is still ramping. */
    bool isSmoothing() const noexcept;

    /** Ramp length in samples at the prepared rate. */
    int getRampLengthSamples() const noexcept;

    /** Settled make-up of the last applyGain, or -1 when it was per sample. */
    float getSingleCompensation() const noexcept { return singleCompensation; }

    /** The make-up curve in use (its owner installs the one calibrated for the rate at prepare). */
    CompensationCurve& getCurve() noexcept { return curve; }
    const CompensationCurve& getCurve() const noexcept { return curve; }

    static constexpr double rampSeconds = 0.05;

private:
    LinearSmoothedValue<float> drive;
    juce::AudioBuffer<float> compensation;
    CompensationCurve curve;
    float singleCompensation = 1.0f;
    bool compensationEnabled = true;
    double sampleRate = 44100.0;
    int numChannels = 1;
};
} // namespace vedra
