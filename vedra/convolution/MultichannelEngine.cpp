/*
 * Keeps a separate convolution engine for each channel, all built from the impulse's first
 * channel, since each engine holds its own input history and overlap.
 */
#include "MultichannelEngine.h"

namespace vedra
{
MultichannelEngine::MultichannelEngine (const juce::AudioBuffer<float>& impulse, int partitionSize, int numChannels)
    : impulseLength (impulse.getNumSamples())
{
    jassert (impulse.getNumChannels() >= 1 && impulseLength >= 1);
    for (int c = 0; c < numChannels; ++c)
        engines.push_back (std::make_unique<SuperConvolutionEngine> (impulse.getReadPointer (0), impulseLength, partitionSize));
}

std::unique_ptr<MultichannelEngine> MultichannelEngine::makeIdentity (int partitionSize, int numChannels)
{
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    return std::make_unique<MultichannelEngine> (unit, partitionSize, numChannels);
}

void MultichannelEngine::reset() noexcept
{
    for (auto& engine : engines)
        engine->reset();
}

void MultichannelEngine::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // Channels beyond the engine count are left as they came. Input and output share a pointer,
    // which works because the engine stores its input before it writes output.
    const auto numChannels = juce::jmin (block.getNumChannels(), engines.size());
    for (size_t c = 0; c < numChannels; ++c)
        engines[c]->process (block.getChannelPointer (c), block.getChannelPointer (c), (int) block.getNumSamples());
}
} // namespace vedra
