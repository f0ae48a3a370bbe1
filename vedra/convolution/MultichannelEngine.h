#pragma once

#include "SuperConvolutionEngine.h"

namespace vedra
{
/** One convolution engine per channel, all with the same one-channel impulse response. */
class MultichannelEngine
{
public:
    /** Allocates; impulse of at least one sample (only its first channel is used), partitions of
        partitionSize samples (see SuperConvolutionEngine). */
    MultichannelEngine (const juce::AudioBuffer<float>& impulse, int partitionSize, int numChannels);

    /** The identity: a one-sample unit impulse (delayed by the latency as any response is). */
    static std::unique_ptr<MultichannelEngine> makeIdentity (int partitionSize, int numChannels);

    void reset() noexcept;

    /** Convolves the block's channels in place (at most the channel count given at construction). */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    int getImpulseLength() const noexcept { return impulseLength; }
    /** Samples by which the output lags the linear convolution. */
    int getLatency() const noexcept { return engines.empty() ? 0 : engines.front()->getLatency(); }

private:
    std::vector<std::unique_ptr<SuperConvolutionEngine>> engines;
    int impulseLength;
};
} // namespace vedra
