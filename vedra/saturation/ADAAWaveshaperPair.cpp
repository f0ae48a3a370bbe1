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
        firstOut.copyFrom (block);
        first->processSamplesADAA2LUT (firstOut);
        second->processSamplesADAA2LUT (block);
    }
}

bool ADAAWaveshaperPair::processMix (double firstWeight, double secondWeight, juce::dsp::AudioBlock<float> block) noexcept
{
    return shareChunks (block, [firstWeight, secondWeight] (size_t, size_t, const double* a, const double* b, size_t n, float* samples)
    {
        for (size_t i = 0; i < n; ++i)
            samples[i] = static_cast<float> (firstWeight * a[i] + secondWeight * b[i]);
    });
}

template <typename Emit>
bool ADAAWaveshaperPair::shareChunks (juce::dsp::AudioBlock<float> block, Emit&& emit) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), first->state.size());
    if (! canSharePass (numChannels))
        return false;

    const size_t numSamples = block.getNumSamples();
    constexpr size_t chunkSize = ADAAWaveshapers::chunkSize;
    double* a = first->chunkTerm.data();
    double* b = second->chunkTerm.data();
    for (size_t ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            first->loadChunk (samples + start, n, first->state[ch], first->epsilonTable);
            shapeTableChunks (a, b, n, ch);
            emit (ch, start, a, b, n, samples + start);
        }
    }
    return true;
}

void ADAAWaveshaperPair::shapeTableChunks (double* firstOut, double* secondOut, size_t n, size_t channel) noexcept
{
    ADAAIntegratedLookupTable<double>::getADAA2 (*first->table, *second->table, first->chunkX.data(), first->chunkInverseStep.data(),
                                                 first->chunkInverseSpan.data(), firstOut, secondOut, n);
    first->advanceTable (first->state[channel], n);
    first->advanceTable (second->state[channel], n);
}

bool ADAAWaveshaperPair::canSharePass (size_t numChannels) const noexcept
{
    bool shared = first->readsTableWithoutBypass() && second->readsTableWithoutBypass() && first->epsilonTable == second->epsilonTable;
    for (size_t ch = 0; ch < numChannels; ++ch)
        shared = shared && first->state[ch].x1 == second->state[ch].x1 && first->state[ch].x2 == second->state[ch].x2;
    return shared;
}
} // namespace vedra
