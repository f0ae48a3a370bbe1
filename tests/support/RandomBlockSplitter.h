#pragma once

#include <juce_dsp/juce_dsp.h>
#include <functional>

namespace plumora::test
{
/** Walks a block in consecutive sub-blocks of random lengths (0 to maxBlockSize samples, with many
    blocks of 0 and 1 sample), so that a processor can be checked against the same signal fed whole. */
class RandomBlockSplitter
{
public:
    using Process = std::function<void (const juce::dsp::AudioBlock<float>&)>;

    RandomBlockSplitter (juce::int64 seed, int maxBlockSize);

    /** Calls process on every sub-block in order; the sub-blocks cover the block exactly. */
    void process (const juce::dsp::AudioBlock<float>& block, const Process& processSubBlock);

private:
    juce::Random random;
    int maxBlockSize;
};
} // namespace plumora::test
