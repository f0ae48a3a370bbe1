/*
 * Measures momentary loudness from a filtered double-precision copy of the input. process copies
 * the block in chunks, runs the shelf and the high-pass, and cuts the result into sub-blocks whose
 * squared sums accumulate gathers in a ring of energies. When a sub-block is full,
 * completeSubBlock updates a running sum per channel and from it both results. prepare sets all
 * sizes and must run first; until then process returns at once.
 */
#include "vedra/metering/LUFSProcessor.h"

#include <cmath>

namespace vedra
{
namespace
{
constexpr double surroundWeight = 1.41;
constexpr double loudnessOffsetDb = -0.691;
} // namespace

LUFSProcessor::LUFSProcessor()
{
    shelfFilter.setType (IIRFilter<double>::highShelf);
    shelfFilter.setFrequency (1500.0);
    shelfFilter.setQ (0.70710677);
    // A factor of 1.5848932 is +4 dB.
    shelfFilter.setGainFactor (1.5848932);
    highPassFilter.setType (IIRFilter<double>::highPass);
    highPassFilter.setFrequency (38.0);
    highPassFilter.setQ (0.5);
}

// A divisor of the rate makes the sub-block a whole number of samples: 44100 Hz gives 30
// sub-blocks of 1470 samples, 8000 Hz gives 40 of 200. At 11025 Hz, which is odd, no candidate
// divides and the result is 10.
int LUFSProcessor::getSubBlocksPerSecond (double rate) noexcept
{
    const auto wholeRate = static_cast<long long> (rate);
    for (long long s = 30; s <= wholeRate / 2; s += 10)
        if (wholeRate % s == 0)
            return static_cast<int> (s);
    return 10;
}

void LUFSProcessor::prepare (double newSampleRate, int newMaximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    maximumBlockSize = juce::jmax (1, newMaximumBlockSize);
    numChannels = juce::jmax (0, newNumChannels);
    weighted.setSize (numChannels, maximumBlockSize);
    shelfFilter.prepare (numChannels, sampleRate);
    highPassFilter.prepare (numChannels, sampleRate);

    const int subBlocksPerSecond = getSubBlocksPerSecond (sampleRate);
    // A sub-block shorter than one sample (rates below 20 Hz) would never complete.
    subBlockLength = juce::jmax (1, static_cast<int> (std::lrint (sampleRate / subBlocksPerSecond)));
    // At 30 sub-blocks per second the ring holds 90 and the window 12. The rate is a multiple of
    // 10, so 0.4 of it is a whole number and rounding just removes floating-point error.
    ringLength = 3 * subBlocksPerSecond;
    momentaryLength = static_cast<int> (std::lrint (0.4 * subBlocksPerSecond));

    energies.assign (static_cast<size_t> (ringLength * numChannels), 0.0);
    momentarySums.assign (static_cast<size_t> (numChannels), 0.0);
    channelWeights.assign (static_cast<size_t> (numChannels), 1.0);
    // Indices count from 0, so stereo and mono keep a weight of 1 throughout.
    for (int ch = 3; ch < juce::jmin (5, numChannels); ++ch)
        channelWeights[static_cast<size_t> (ch)] = surroundWeight;

    reset();
}

void LUFSProcessor::reset() noexcept
{
    std::fill (energies.begin(), energies.end(), 0.0);
    std::fill (momentarySums.begin(), momentarySums.end(), 0.0);
    shelfFilter.reset();
    highPassFilter.reset();
    currentSubBlock = 0;
    fillPosition = 0;
    momentaryLufs = silenceLufs;
    maximumMomentaryLufs = silenceLufs;
}

void LUFSProcessor::process (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const int channels = juce::jmin (numChannels, static_cast<int> (block.getNumChannels()));
    if (channels == 0 || ringLength == 0)
        return;

    const int total = static_cast<int> (block.getNumSamples());
    // The copy buffer holds maximumBlockSize samples, so longer blocks are measured in several
    // chunks.
    for (int start = 0; start < total; start += maximumBlockSize)
    {
        const int n = juce::jmin (maximumBlockSize, total - start);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // A channel the block does not carry is measured as silence, so the filters stay in step.
            auto* dst = weighted.getWritePointer (ch);
            if (ch < channels)
            {
                const float* src = block.getChannelPointer (static_cast<size_t> (ch)) + start;
                for (int i = 0; i < n; ++i)
                    dst[i] = static_cast<double> (src[i]);
            }
            else
            {
                juce::FloatVectorOperations::clear (dst, n);
            }
        }

        juce::dsp::AudioBlock<double> copy (weighted.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                           static_cast<size_t> (n));
        shelfFilter.process (copy);
        highPassFilter.process (copy);

        for (int done = 0; done < n;)
        {
            // A piece ends at the sub-block boundary or at the end of the chunk, whichever comes
            // first. With a length of 1470, a fill of 1400 and 512 samples, the pieces are 70 and
            // 442.
            const int piece = juce::jmin (subBlockLength - fillPosition, n - done);
            accumulate (done, piece);
            done += piece;
            fillPosition += piece;
            if (fillPosition >= subBlockLength)
                completeSubBlock();
        }
    }
}

// Adds to the current row of the ring, because a sub-block may arrive in several pieces.
void LUFSProcessor::accumulate (int startSample, int numSamples) noexcept
{
    double* subBlockEnergies = energies.data() + currentSubBlock * numChannels;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* x = weighted.getReadPointer (ch, startSample);
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += x[i] * x[i];
        subBlockEnergies[ch] += sum;
    }
}

// Slides the window by one sub-block without adding it up again: the finished row enters each
// channel's sum and the row one window length older leaves. With 90 rows and a window of 12,
// finishing row 5 removes row 83. The ring is longer than the window, so that row still holds its
// energies, or zeros after a reset.
void LUFSProcessor::completeSubBlock() noexcept
{
    const int leaving = (currentSubBlock - momentaryLength + ringLength) % ringLength;
    // The divisor is the full window even while it is still filling, so a steady signal reads
    // about 10.8 dB low after the first of 12 sub-blocks.
    const double windowSamples = static_cast<double> (momentaryLength) * subBlockLength;
    double power = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& sum = momentarySums[static_cast<size_t> (ch)];
        sum += energies[static_cast<size_t> (currentSubBlock * numChannels + ch)]
             - energies[static_cast<size_t> (leaving * numChannels + ch)];
        // Repeated adding and subtracting can leave a tiny negative sum after the signal stops;
        // the limit keeps it out of the power.
        power += channelWeights[static_cast<size_t> (ch)] * juce::jmax (sum, 0.0) / windowSamples;
    }

    // The logarithm needs a positive power. A power of 0.01 reads -20.691 LUFS.
    momentaryLufs = power > 0.0 ? juce::jmax (silenceLufs, static_cast<float> (10.0 * std::log10 (power) + loudnessOffsetDb))
                                : silenceLufs;
    maximumMomentaryLufs = juce::jmax (maximumMomentaryLufs, momentaryLufs);

    currentSubBlock = (currentSubBlock + 1) % ringLength;
    // The next row still holds energies from three seconds ago and must be zero before accumulate
    // adds to it.
    std::fill_n (energies.begin() + currentSubBlock * numChannels, numChannels, 0.0);
    fillPosition = 0;
}
} // namespace vedra
