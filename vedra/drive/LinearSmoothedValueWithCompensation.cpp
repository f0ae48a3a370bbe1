/*
 * Ramps a drive gain and looks up the matching make-up gain as it goes. applyGain multiplies the
 * block and records the make-up, as one scalar when settled or per sample while ramping;
 * applyCompensation later multiplies the same block by that record. The sign of singleCompensation
 * tells which form is valid, so the two calls must alternate on blocks of equal length.
 */
#include "vedra/drive/LinearSmoothedValueWithCompensation.h"
#include "vedra/util/VectorOps.h"

namespace vedra
{
LinearSmoothedValueWithCompensation::LinearSmoothedValueWithCompensation()
{
    drive.reset (sampleRate, rampSeconds, numChannels);
    drive.setCurrentAndTargetValue (1.0f);
}

void LinearSmoothedValueWithCompensation::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = juce::jmax (1, newNumChannels);
    // Old contents are dropped, and the last flag keeps the allocation when the new size fits, so
    // preparing again at a smaller size allocates nothing; reset then fills the buffer with 1.
    compensation.setSize (numChannels, juce::jmax (1, maximumBlockSize), false, false, true);
    reset();
}

void LinearSmoothedValueWithCompensation::reset() noexcept
{
    drive.reset (sampleRate, rampSeconds, numChannels);
    for (int ch = 0; ch < compensation.getNumChannels(); ++ch)
        VectorOps::fill (compensation.getWritePointer (ch), 1.0f, compensation.getNumSamples());
    singleCompensation = 1.0f;
}

void LinearSmoothedValueWithCompensation::setTargetValue (float newDrive) noexcept
{
    drive.setTargetValue (newDrive);
}

bool LinearSmoothedValueWithCompensation::isSmoothing() const noexcept
{
    return drive.isSmoothing();
}

int LinearSmoothedValueWithCompensation::getRampLengthSamples() const noexcept
{
    // At 22050 Hz, 1102.5 rounds down to 1102 samples.
    return static_cast<int> (std::floor (sampleRate * rampSeconds));
}

void LinearSmoothedValueWithCompensation::applyGain (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const int channels = juce::jmin (numChannels, static_cast<int> (block.getNumChannels()));
    const int n = juce::jmin (compensation.getNumSamples(), static_cast<int> (block.getNumSamples()));

    // Only the channels of this block count: a mono block must not keep a stereo ramp pending forever.
    bool ramping = false;
    for (int ch = 0; ch < channels; ++ch)
        ramping = ramping || drive.isSmoothing (ch);

    if (! ramping)
    {
        // setTargetValue gives the channels one common target, so channel 0 speaks for the others
        // and one curve lookup serves the block.
        const float settled = drive.getTargetValue (0);
        for (int ch = 0; ch < channels; ++ch)
            VectorOps::scale (block.getChannelPointer (static_cast<size_t> (ch)), settled, n);
        singleCompensation = curve.getValue (settled);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Channels ramp in step unless a mono block left one behind: the curve is read once per
        // distinct drive, not once per channel.
        float previousDrive = 0.0f, previousMakeUp = 1.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float d = drive.getNextValue (ch);
            // Channel 0 must read the curve regardless: a drive of 0 equals the initial
            // previousDrive and would otherwise keep a make-up of 1.
            if (ch == 0 || d != previousDrive)
            {
                previousDrive = d;
                previousMakeUp = curve.getValue (d);
            }
            block.getChannelPointer (static_cast<size_t> (ch))[i] *= d;
            compensation.getWritePointer (ch)[i] = previousMakeUp;
        }
    }
    // Negative marks the per-sample buffer as the record, also when the ramp ended inside this
    // block.
    singleCompensation = -1.0f;
}

void LinearSmoothedValueWithCompensation::applyCompensation (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! compensationEnabled)
        return;

    const int channels = juce::jmin (numChannels, static_cast<int> (block.getNumChannels()));
    const int n = juce::jmin (compensation.getNumSamples(), static_cast<int> (block.getNumSamples()));
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = block.getChannelPointer (static_cast<size_t> (ch));
        // Zero is a valid scalar make-up, so only a negative value selects the buffer.
        if (singleCompensation >= 0.0f)
            VectorOps::scale (x, singleCompensation, n);
        else
            VectorOps::multiply (x, compensation.getReadPointer (ch), n);
    }
}
} // namespace vedra
