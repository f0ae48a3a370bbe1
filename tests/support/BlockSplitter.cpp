/*
 * Cuts a buffer into consecutive random blocks; the same seed repeats the same lengths.
 */
#include "BlockSplitter.h"

#include <random>

namespace plumora::test
{
void BlockSplitter::process (juce::AudioBuffer<float>& buffer, int maxBlock, std::uint32_t seed, const Process& process)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> length (0, maxBlock);
    juce::dsp::AudioBlock<float> whole (buffer);
    const auto total = buffer.getNumSamples();
    for (int start = 0; start < total;)
    {
        // One draw in eight forces an empty block and one a single sample. Empty blocks leave
        // start unchanged, so the loop simply draws again.
        const auto choice = random() % 8;
        const auto n = std::min (total - start, choice == 0 ? 0 : choice == 1 ? 1 : length (random));
        process (whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (n)));
        start += n;
    }
}
} // namespace plumora::test
