/*
 * Passes blocks through a stage of factor 1 unchanged: the up pass copies the input into the
 * inherited buffer, where it can be processed in place, and the down pass copies the buffer out
 * again. initProcessing must have sized the buffer first.
 */
#include "vedra/oversampling/OversamplingDummy.h"

#include "vedra/util/VectorOps.h"

namespace vedra
{
template <typename SampleType>
OversamplingDummy<SampleType>::OversamplingDummy (size_t channels) : OversamplingStage<SampleType> (channels, 1)
{
}

template <typename SampleType>
void OversamplingDummy<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    // The block must fit the prepared channels and length; neither is checked here.
    for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
        VectorOps::copy (this->buffer.getWritePointer (static_cast<int> (ch)), input.getChannelPointer (ch), static_cast<int> (input.getNumSamples()));
}

template <typename SampleType>
void OversamplingDummy<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
        VectorOps::copy (output.getChannelPointer (ch), this->buffer.getReadPointer (static_cast<int> (ch)), static_cast<int> (output.getNumSamples()));
}

template class OversamplingDummy<float>;
} // namespace vedra
