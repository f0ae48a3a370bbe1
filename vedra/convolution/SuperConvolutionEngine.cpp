/*
 * Convolves one channel by multiplying spectra of input blocks with spectra of impulse partitions.
 * process gathers samples in inputBlock while handing out outputBlock from the block before; once
 * full, convolveBlock stores the input spectrum in a ring, sums the products over the partitions
 * and splits the result into the next outputBlock and the overlap carried forward. position and
 * currentSpectrum hold the place in the block and in the ring between calls.
 */
#include "SuperConvolutionEngine.h"

namespace vedra
{
namespace
{
int log2Of (int powerOfTwo)
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}
} // namespace

// Later sizes are computed from earlier members, so the declaration order matters. For 10000
// samples and a block of 64, fftSize is 256, a partition holds 192 samples or 3 blocks, and there
// are 53 partitions and 52 * 3 + 1 = 157 input spectra.
SuperConvolutionEngine::SuperConvolutionEngine (const float* impulse, int irLength, int blockSizeToUse)
    : blockSize (juce::nextPowerOfTwo (juce::jmax (1, blockSizeToUse))),
      // Short partitions with long responses get longer ones so that fewer of them are accumulated.
      fftSize ((irLength > 8191 && blockSize < 128) ? 4 * blockSize : 2 * blockSize),
      spectrumFloats (fftSize + 2),
      blocksPerPartition ((fftSize - blockSize) / blockSize),
      numPartitions (juce::jmax (1, (irLength + (fftSize - blockSize) - 1) / (fftSize - blockSize))),
      numInputSpectra ((numPartitions - 1) * blocksPerPartition + 1),
      fft (log2Of (fftSize)),
      impulseSpectra ((size_t) numPartitions * (size_t) spectrumFloats),
      inputSpectra ((size_t) numInputSpectra * (size_t) spectrumFloats),
      inputBlock ((size_t) blockSize),
      outputBlock ((size_t) blockSize),
      work (2 * (size_t) fftSize),
      overlap ((size_t) (fftSize - blockSize))
{
    jassert (irLength >= 1);
    const int partitionLength = fftSize - blockSize;

    for (int p = 0; p < numPartitions; ++p)
    {
        // Clearing pads each partition, including a shorter last one, with zeros. A block of 64
        // and a partition of 192 give at most 255 output samples, which fit a 256-point transform
        // without wrapping round.
        std::fill (work.begin(), work.end(), 0.0f);
        const int start = p * partitionLength;
        std::copy (impulse + start, impulse + juce::jmin (irLength, start + partitionLength), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
        std::copy (work.begin(), work.begin() + spectrumFloats, impulseSpectra.begin() + (ptrdiff_t) p * spectrumFloats);
    }

    reset();
}

void SuperConvolutionEngine::reset() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
    std::fill (outputBlock.begin(), outputBlock.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    position = 0;
    currentSpectrum = 0;
}

void SuperConvolutionEngine::multiplyAccumulate (float* accumulator, const float* a, const float* b, int numBins) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        accumulator[2 * k] += ar * br - ai * bi;
        accumulator[2 * k + 1] += ar * bi + ai * br;
    }
}

void SuperConvolutionEngine::convolveBlock() noexcept
{
    const int numBins = fftSize / 2 + 1;
    const int tailLength = fftSize - blockSize;

    std::fill (work.begin(), work.end(), 0.0f);
    std::copy (inputBlock.begin(), inputBlock.end(), work.begin());
    fft.performRealOnlyForwardTransform (work.data(), true);
    std::copy (work.begin(), work.begin() + spectrumFloats, inputSpectrum (currentSpectrum));

    std::fill (work.begin(), work.begin() + spectrumFloats, 0.0f);
    for (int p = 0; p < numPartitions; ++p)
    {
        // Partition p needs the input from p * blocksPerPartition blocks ago. The largest step
        // back is numInputSpectra - 1, so adding the ring length once is enough.
        int index = currentSpectrum - p * blocksPerPartition;
        if (index < 0)
            index += numInputSpectra;
        multiplyAccumulate (work.data(), inputSpectrum (index), impulseSpectra.data() + (size_t) p * (size_t) spectrumFloats, numBins);
    }
    fft.performRealOnlyInverseTransform (work.data());

    for (int i = 0; i < blockSize; ++i)
        outputBlock[(size_t) i] = work[(size_t) i] + overlap[(size_t) i];

    // The tail of this block and of the earlier ones, seen from the next block's start.
    for (int i = 0; i < tailLength; ++i)
    {
        // The old overlap moves forward by one block in place; ascending order reads each value
        // before it is overwritten. With fftSize at twice blockSize, nothing older remains to add.
        const int next = blockSize + i;
        overlap[(size_t) i] = work[(size_t) next] + (next < tailLength ? overlap[(size_t) next] : 0.0f);
    }

    currentSpectrum = (currentSpectrum + 1) % numInputSpectra;
}

void SuperConvolutionEngine::process (const float* input, float* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // A step never crosses a block boundary: with a block of 128 and position 100, 60 samples
        // are handled as 28, a convolution, then 32.
        const int count = juce::jmin (numSamples - done, blockSize - position);
        // Input first: output may be the same memory.
        std::copy (input + done, input + done + count, inputBlock.begin() + position);
        std::copy (outputBlock.begin() + position, outputBlock.begin() + position + count, output + done);
        position += count;
        done += count;

        if (position == blockSize)
        {
            convolveBlock();
            position = 0;
        }
    }
}
} // namespace vedra
