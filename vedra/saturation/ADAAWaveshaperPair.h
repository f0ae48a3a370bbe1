#pragma once

#include "vedra/saturation/ADAAInputChunk.h"
#include "vedra/saturation/ADAAWaveshapers.h"

#include <array>
#include <memory>

namespace vedra
{
/** The two shapes the effect chain mixes, run on one input and owned here: by default the hard clipper (first)
    and the arctangent (second). When both read tables and share the input history, the differences of the
    inputs are computed once and both tables are read in one pass, through the shapes' public contract for it.
    Audio thread, except construction and the shapes' initLookupTable. */
class ADAAWaveshaperPair
{
public:
    /** The hard clipper and the arctangent, without tables. */
    ADAAWaveshaperPair();
    /** Any two shapes (both non-null). */
    ADAAWaveshaperPair (std::unique_ptr<ADAAWaveshapers> first, std::unique_ptr<ADAAWaveshapers> second);

    ADAAWaveshapers& getFirst() noexcept { return *first; }
    ADAAWaveshapers& getSecond() noexcept { return *second; }

    /** prepare of both shapes. */
    void prepare (double sampleRate, int blockSize, int unused);
    /** reset of both shapes. */
    void reset();

    /** One input through both shapes: the first's output into firstOut (as many channels and samples as block),
        the second's in place in block; the same as processSamplesADAA2LUT of each on its own copy. */
    void process (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> firstOut) noexcept;
    /** firstWeight * first + secondWeight * second of one input, in place, in one pass over the shared input
        history, mixed before rounding to float. The same up to float rounding as each shaping its own copy and
        mixing afterwards, and both histories advance as they would then. Only when both read tables without the
        linear bypass and share the input history; otherwise returns false and changes nothing. */
    bool processMix (double firstWeight, double secondWeight, juce::dsp::AudioBlock<float> block) noexcept;

private:
    /** Both read tables without the bypass and have the same history in the first numChannels. */
    bool canSharePass (size_t numChannels) const noexcept;
    /** When canSharePass, both tables' ADAA2 of block chunk by chunk, each chunk's outputs in double given to
        emit (channel, start, firstOut, secondOut, n, samples + start); otherwise returns false, changing nothing. */
    template <typename Emit>
    bool shareChunks (juce::dsp::AudioBlock<float> block, Emit&& emit) noexcept;
    /** Both tables' ADAA2 of n <= chunkSize samples of a channel into firstShaped and secondShaped, in one pass;
        advances both histories. */
    void shapeTableChunks (const float* samples, size_t n, size_t channel) noexcept;

    static constexpr size_t chunkSize = ADAAInputChunk::chunkSize;
    std::unique_ptr<ADAAWaveshapers> first, second;
    ADAAInputChunk chunk;
    std::array<double, chunkSize> firstShaped {}, secondShaped {}; // a chunk's outputs, before rounding
};
} // namespace vedra
