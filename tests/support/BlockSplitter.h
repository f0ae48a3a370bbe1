#pragma once

#include <cstdint>
#include <functional>

#include <juce_dsp/juce_dsp.h>

namespace plumora::test
{
/** Feeds a buffer to a processor in random block lengths, including empty and one-sample blocks, so a
    test can require the same output as one whole block. */
class BlockSplitter
{
public:
    using Process = std::function<void (juce::dsp::AudioBlock<float>)>;

    /** Calls process on consecutive sub-blocks of 0 to maxBlock samples covering the whole buffer. */
    static void process (juce::AudioBuffer<float>& buffer, int maxBlock, std::uint32_t seed, const Process& process);
};
} // namespace plumora::test
