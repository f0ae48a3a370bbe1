#include "RandomBlockSplitter.h"

namespace plumora::test
{
RandomBlockSplitter::RandomBlockSplitter (juce::int64 seed, int maxBlock) : random (seed), maxBlockSize (maxBlock)
{
    jassert (maxBlockSize > 0);
}

void RandomBlockSplitter::process (const juce::dsp::AudioBlock<float>& block, const Process& processSubBlock)
{
    const auto total = block.getNumSamples();
    size_t start = 0;

    while (start < total)
    {
        // A third of the blocks are empty or single samples: the lengths where state hand-over breaks.
        const auto pick = random.nextInt (6);
        const auto length = pick == 0 ? 0 : (pick == 1 ? 1 : 1 + random.nextInt (maxBlockSize));
        const auto n = juce::jmin (static_cast<size_t> (length), total - start);
        processSubBlock (block.getSubBlock (start, n));
        start += n;
    }
}
} // namespace plumora::test
