#pragma once

#include "vedra/fft/FFT.h"

namespace vedra
{
/** Uniformly partitioned overlap-add convolution of one channel, delayed by one partition: input
    gathers in a FIFO and each complete block of getBlockSize() samples is convolved at once, so the
    arithmetic, and with it every output bit, is the same however the calls split the signal. The
    output equals the linear convolution with the impulse response, getLatency() samples late. */
class SuperConvolutionEngine
{
public:
    /** Allocates everything; impulse of irLength >= 1 samples, partition of blockSize samples
        (raised to a power of two); calls of any length. */
    SuperConvolutionEngine (const float* impulse, int irLength, int blockSize);

    /** Clears the input history and the pending output. */
    void reset() noexcept;

    /** Convolves numSamples of input into output; input may equal output. No allocation. */
    void process (const float* input, float* output, int numSamples) noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    int getFFTSize() const noexcept { return fftSize; }
    /** Samples between an input sample and its output: one block. */
    int getLatency() const noexcept { return blockSize; }

private:
    static void multiplyAccumulate (float* accumulator, const float* a, const float* b, int numBins) noexcept;
    float* inputSpectrum (int index) noexcept { return inputSpectra.data() + (size_t) index * (size_t) spectrumFloats; }
    /** The complete input block's share of the next block's output, added to the earlier blocks'. */
    void convolveBlock() noexcept;

    int blockSize, fftSize, spectrumFloats;
    int blocksPerPartition; // a partition holds fftSize - blockSize samples, a whole number of blocks
    int numPartitions, numInputSpectra;
    FFT fft;
    std::vector<float> impulseSpectra, inputSpectra;
    std::vector<float> inputBlock, outputBlock, work, overlap;
    int position = 0, currentSpectrum = 0;
};
} // namespace vedra
