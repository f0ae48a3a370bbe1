#include "vedra/oversampling/OversamplingDummy.h"

namespace vedra
{
template <typename SampleType>
OversamplingDummy<SampleType>::OversamplingDummy (size_t channels) : OversamplingStage<SampleType> (channels, 1)
{
}

template <typename SampleType>
void OversamplingDummy<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    this->getProcessedSamples (input.getNumChannels(), input.getNumSamples()).copyFrom (input);
}

template <typename SampleType>
void OversamplingDummy<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    output.copyFrom (this->getProcessedSamples (output.getNumChannels(), output.getNumSamples()));
}

template class OversamplingDummy<float>;
} // namespace vedra
