/*
 * Manages the buffer that the up pass, the processing and the down pass of one stage share;
 * initProcessing must size it before getProcessedSamples hands out views.
 */
#include "vedra/oversampling/OversamplingStage.h"

namespace vedra
{
template <typename SampleType>
OversamplingStage<SampleType>::OversamplingStage (size_t channels, size_t stageFactor)
    : numChannels (channels), factor (stageFactor)
{
}

template <typename SampleType>
void OversamplingStage<SampleType>::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    // Old contents are not kept, so the samples are undefined until reset or an up pass; 512
    // samples at factor 4 take 2048 per channel.
    buffer.setSize (static_cast<int> (numChannels), static_cast<int> (maximumNumberOfSamplesBeforeOversampling * factor), false, false, true);
}

template <typename SampleType>
void OversamplingStage<SampleType>::reset() noexcept
{
    // AudioBuffer remembers whether it is clear, so a buffer that is already clear is not cleared again.
    buffer.clear();
}

template <typename SampleType>
juce::dsp::AudioBlock<SampleType> OversamplingStage<SampleType>::getProcessedSamples (size_t channels, size_t numSamples) noexcept
{
    // The block is a view that owns nothing, so an initProcessing that reallocates leaves it
    // dangling.
    return juce::dsp::AudioBlock<SampleType> (buffer).getSubsetChannelBlock (0, channels).getSubBlock (0, numSamples);
}

template class OversamplingStage<float>;
} // namespace vedra
