#pragma once

#include "vedra/oversampling/OversamplingStage.h"

namespace vedra
{
/** The factor-1 stage: copies the block up and back, with no latency. */
template <typename SampleType>
class OversamplingDummy : public OversamplingStage<SampleType>
{
public:
    explicit OversamplingDummy (size_t numChannels);

    SampleType getLatencyInSamples() const noexcept override { return SampleType (0); }
    void processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept override;
    void processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept override;
};
} // namespace vedra
