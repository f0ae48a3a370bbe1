/*
 * Runs one input through two shapes, in a single pass over both lookup tables when their state
 * allows it. Public processing goes through shareChunks, which checks eligibility, then shapes
 * each chunk into two double buffers and hands them to a callback that writes the floats. If the
 * check fails, process runs the shapes separately, while processMix leaves that to its caller.
 * Both shapes' histories advance together after each chunk, so the next one can again start from
 * either.
 */
#include "vedra/saturation/ADAAWaveshaperPair.h"

#include "vedra/saturation/ADAAAtan.h"
#include "vedra/saturation/ADAAHardClipper.h"

namespace vedra
{
ADAAWaveshaperPair::ADAAWaveshaperPair() : ADAAWaveshaperPair (std::make_unique<ADAAHardClipper>(), std::make_unique<ADAAAtan>()) {}

ADAAWaveshaperPair::ADAAWaveshaperPair (std::unique_ptr<ADAAWaveshapers> firstShape, std::unique_ptr<ADAAWaveshapers> secondShape)
    : first (std::move (firstShape)), second (std::move (secondShape))
{
}

void ADAAWaveshaperPair::prepare (double sampleRate, int blockSize, int unused)
{
    first->prepare (sampleRate, blockSize, unused);
    second->prepare (sampleRate, blockSize, unused);
}

void ADAAWaveshaperPair::reset()
{
    first->reset();
    second->reset();
}

void ADAAWaveshaperPair::process (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> firstOut) noexcept
{
    const bool shared = shareChunks (block, [&firstOut] (size_t ch, size_t start, const double* a, const double* b, size_t n, float* samples)
    {
        float* firstSamples = firstOut.getChannelPointer (ch) + start;
        for (size_t i = 0; i < n; ++i)
        {
            firstSamples[i] = static_cast<float> (a[i]);
            samples[i] = static_cast<float> (b[i]);
        }
    });
    if (! shared)
    {
        // The copy comes first because the second shape overwrites block, which is still the only
        // copy of the input.
        firstOut.copyFrom (block);
        first->processSamplesADAA2LUT (firstOut);
        second->processSamplesADAA2LUT (block);
    }
}

bool ADAAWaveshaperPair::processMix (double firstWeight, double secondWeight, juce::dsp::AudioBlock<float> block) noexcept
{
    return shareChunks (block, [firstWeight, secondWeight] (size_t, size_t, const double* a, const double* b, size_t n, float* samples)
    {
        // The sum is formed in double and rounded once: weights 0.25 and 0.75 with a = 0.8 and b =
        // 0.4 give 0.2 + 0.3 = 0.5.
        for (size_t i = 0; i < n; ++i)
            samples[i] = static_cast<float> (firstWeight * a[i] + secondWeight * b[i]);
    });
}

template <typename Emit>
bool ADAAWaveshaperPair::shareChunks (juce::dsp::AudioBlock<float> block, Emit&& emit) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), ADAAWaveshapers::maxChannels);
    // Tested before any sample or history is written, so that a caller told false can still
    // process the untouched block another way.
    if (! canSharePass (numChannels))
        return false;

    const size_t numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            // The last chunk may be shorter: chunkSize + 3 samples give one full chunk and one of
            // 3.
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            shapeTableChunks (samples + start, n, ch);
            // emit may overwrite samples, since the chunk's outputs and both histories are already
            // computed from them.
            emit (ch, start, firstShaped.data(), secondShaped.data(), n, samples + start);
        }
    }
    return true;
}

void ADAAWaveshaperPair::shapeTableChunks (const float* samples, size_t n, size_t channel) noexcept
{
    // Reading the first shape's history serves both, because canSharePass found them equal.
    const auto history = first->getInputHistory (channel);
    chunk.load (history.x2, history.x1, samples, n);
    ADAAIntegratedLookupTable<double>::getADAA2 (*first->getLookupTable(), *second->getLookupTable(), chunk.getInputs(),
                                                 chunk.getInverseSteps(), chunk.getInverseSpans(), firstShaped.data(), secondShaped.data(), n);
    first->advanceTablePast (chunk, channel);
    second->advanceTablePast (chunk, channel);
}

bool ADAAWaveshaperPair::canSharePass (size_t numChannels) const noexcept
{
    bool shared = first->readsTableWithoutBypass() && second->readsTableWithoutBypass();
    for (size_t ch = 0; ch < numChannels; ++ch)
        shared = shared && first->getInputHistory (ch) == second->getInputHistory (ch);
    return shared;
}
} // namespace vedra
