/*
 * Convolves in the frequency domain, with the response cut into equal partitions whose spectra the
 * constructor computes once. process() gathers input into blocks and keeps each block's spectrum
 * in a ring indexed by currentSpectrum. Partition 0 is applied to the block now arriving, while
 * the later partitions are applied to older spectra and summed once per block in history. What the
 * inverse transform yields beyond the block is carried on in overlap. All this state belongs to a
 * single signal.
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

// Each initialiser builds on members declared before it, so their order in the class matters. For
// example, 10000 response samples and blocks of 64 give fftSize 256, partitions of 192 samples (3
// blocks), 53 partitions and 52 * 3 + 1 = 157 input spectra.
SuperConvolutionEngine::SuperConvolutionEngine (const float* impulse, int irLength, int maxBlockSize)
    : blockSize (juce::nextPowerOfTwo (juce::jmax (1, maxBlockSize))),
      // Small blocks with long responses get longer partitions so that fewer of them are accumulated.
      fftSize ((irLength > 8191 && blockSize < 128) ? 4 * blockSize : 2 * blockSize),
      spectrumFloats (fftSize + 2),
      blocksPerPartition ((fftSize - blockSize) / blockSize),
      numPartitions (juce::jmax (1, (irLength + (fftSize - blockSize) - 1) / (fftSize - blockSize))),
      numInputSpectra ((numPartitions - 1) * blocksPerPartition + 1),
      fft (log2Of (fftSize)),
      impulseSpectra ((size_t) numPartitions * (size_t) spectrumFloats),
      inputSpectra ((size_t) numInputSpectra * (size_t) spectrumFloats),
      inputBlock ((size_t) blockSize),
      work (2 * (size_t) fftSize),
      history ((size_t) spectrumFloats),
      overlap ((size_t) (fftSize - blockSize))
{
    jassert (irLength >= 1);
    const int partitionLength = fftSize - blockSize;

    for (int p = 0; p < numPartitions; ++p)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        const int start = p * partitionLength;
        // A partition and a block together fill fftSize samples, so their linear convolution fits
        // without wrapping round. The last partition may be shorter and stays zero-padded.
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
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    inputPosition = 0;
    currentSpectrum = 0;
}

// Adds the products of interleaved real and imaginary pairs to what the accumulator holds, so the
// caller must fill it first, with zeros or with history.
void SuperConvolutionEngine::multiplyAccumulate (float* accumulator, const float* a, const float* b, int numBins) noexcept
{
    for (int k = 0; k < numBins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        accumulator[2 * k] += ar * br - ai * bi;
        accumulator[2 * k + 1] += ar * bi + ai * br;
    }
}

void SuperConvolutionEngine::process (const float* input, float* output, int numSamples) noexcept
{
    const int numBins = fftSize / 2 + 1;
    const int tailLength = fftSize - blockSize;

    for (int done = 0; done < numSamples;)
    {
        const int count = juce::jmin (numSamples - done, blockSize - inputPosition);

        if (inputPosition == 0)
        {
            // The earlier blocks' share of this block's output changes only once per block.
            std::fill (history.begin(), history.end(), 0.0f);
            for (int p = 1; p < numPartitions; ++p)
            {
                // Partition p lies p * blocksPerPartition blocks into the response and so needs
                // the spectrum from that many blocks ago. With 157 spectra and 3 blocks per
                // partition, slot 0 and p = 1 give -3, which wraps to 154.
                int index = currentSpectrum - p * blocksPerPartition;
                if (index < 0)
                    index += numInputSpectra;
                multiplyAccumulate (history.data(), inputSpectrum (index), impulseSpectra.data() + (size_t) p * (size_t) spectrumFloats, numBins);
            }
        }

        std::copy (input + done, input + done + count, inputBlock.begin() + inputPosition);

        // The block so far, zero-padded; its spectrum is kept, so the last call of a block leaves
        // the complete one for the later blocks.
        std::fill (work.begin(), work.end(), 0.0f);
        std::copy (inputBlock.begin(), inputBlock.end(), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
        float* spectrum = inputSpectrum (currentSpectrum);
        std::copy (work.begin(), work.begin() + spectrumFloats, spectrum);

        std::copy (history.begin(), history.end(), work.begin());
        multiplyAccumulate (work.data(), spectrum, impulseSpectra.data(), numBins);
        fft.performRealOnlyInverseTransform (work.data());

        // Input still to come counts as zero and can change only later samples, so these are
        // already final.
        for (int i = 0; i < count; ++i)
            output[done + i] = work[(size_t) (inputPosition + i)] + overlap[(size_t) (inputPosition + i)];

        inputPosition += count;
        done += count;

        if (inputPosition == blockSize)
        {
            // The tail of this block and of the earlier ones, seen from the next block's start.
            for (int i = 0; i < tailLength; ++i)
            {
                // Reads run ahead of writes, so overlap can be shifted in place. With blockSize 64
                // and a tail of 192, the first 128 entries add the older tail and the last 64 come
                // from work alone.
                const int next = blockSize + i;
                overlap[(size_t) i] = work[(size_t) next] + (next < tailLength ? overlap[(size_t) next] : 0.0f);
            }

            // The whole inputBlock is transformed on every call, so samples left over from the
            // finished block would count as new input.
            std::fill (inputBlock.begin(), inputBlock.end(), 0.0f);
            inputPosition = 0;
            currentSpectrum = (currentSpectrum + 1) % numInputSpectra;
        }
    }
}
} // namespace vedra
