#pragma once

#include "vedra/fft/FFT.h"

namespace vedra
{
/** Uniformly partitioned overlap-add convolution of one channel with no latency: every call transforms
    the part of the current input block received so far, so each output sample is available as soon
    as its input is. The output equals the linear convolution with the impulse response. */
class SuperConvolutionEngine
{
public:
    /** Allocates everything; impulse of irLength >= 1 samples, calls of up to any length (split
        internally at the engine's block size, maxBlockSize raised to a power of two). */
    SuperConvolutionEngine (const float* impulse, int irLength, int maxBlockSize);

    /** Clears the input history and the pending output tail. */
    void reset() noexcept;

    /** Convolves numSamples of input into output; input may equal output. No allocation. */
    void process (const float* input, float* output, int numSamples) noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    int getFFTSize() const noexcept { return fftSize; }

private:
    static void multiplyAccumulate (float* accumulator, const float* a, const float* b, int numBins) noexcept;
    float* inputSpectrum (int index) noexcept { return inputSpectra.data() + (size_t) index * (size_t) spectrumFloats; }

    int blockSize, fftSize, spectrumFloats;
    int blocksPerPartition; // a partition holds fftSize - blockSize samples, a whole number of blocks
    int numPartitions, numInputSpectra;
    FFT fft;
    std::vector<float> impulseSpectra, inputSpectra;
    std::vector<float> inputBlock, work, history, overlap;
    int inputPosition = 0, currentSpectrum = 0;
};
} // namespace vedra
