#pragma once

#include <juce_dsp/juce_dsp.h>

namespace vedra
{
/** One stage of an Oversampling cascade: raises a block by its factor into its own buffer and brings
    a processed buffer back down. Audio thread for processing; initProcessing allocates. */
template <typename SampleType>
class OversamplingStage
{
public:
    OversamplingStage (size_t numChannels, size_t factor);
    virtual ~OversamplingStage() = default;

    /** Latency in samples at this stage's output (higher) rate, up and down together. */
    virtual SampleType getLatencyInSamples() const noexcept = 0;

    /** Sizes the buffer for numChannels x (maximum input samples x factor); reallocates only when
        that size grows or the channel count changes. */
    virtual void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);

    /** Clears the buffer and the filter states. */
    virtual void reset() noexcept;

    /** Raises the input (at most numChannels channels, at most the prepared length) into the buffer. */
    virtual void processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept = 0;

    /** Brings the first output.getNumSamples() x factor samples of the buffer down into output. */
    virtual void processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept = 0;

    /** The first numSamples of the buffer for the first numChannels channels. */
    juce::dsp::AudioBlock<SampleType> getProcessedSamples (size_t numChannels, size_t numSamples) noexcept;

    size_t getFactor() const noexcept { return factor; }

protected:
    juce::AudioBuffer<SampleType> buffer;
    const size_t numChannels, factor;
};
} // namespace vedra
