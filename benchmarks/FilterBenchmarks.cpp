/*
 * Times the vedra filters on stereo noise at 96 kHz, in blocks of 512 frames. Each benchmark sets
 * up one filter and passes it to runBlocks, which restores the noise, filters it in place and
 * finally reports the time per frame. The filter object lives across iterations, while the input
 * is the same each time.
 */
#include <benchmark/benchmark.h>

#include "vedra/filters/IIRFilter.h"
#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/TPTFilterSVFPlus.h"

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 96000.0;

juce::AudioBuffer<float> stereoNoise()
{
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

/** Time per stereo sample frame (both channels together); shown in seconds, e.g. "3.1n" = 3.1 ns. */
void reportPerFrame (benchmark::State& state)
{
    // The rate flag divides the frame count by the elapsed time and the invert flag takes the
    // reciprocal: 1000 iterations are 512000 frames, and 1.536 ms for them gives 3 ns. The
    // iteration count is complete only after the loop, so the call must follow it.
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Filters a fresh copy of the same noise every block (so that nothing decays into denormals);
    beforeBlock runs first in every iteration. */
template <typename Filter, typename BeforeBlock>
void runBlocks (benchmark::State& state, Filter& filter, BeforeBlock beforeBlock)
{
    juce::ScopedNoDenormals noDenormals;
    const auto source = stereoNoise();
    auto buffer = source;
    // The block only refers to buffer's samples, so refilling it refills buffer, and buffer has to
    // outlive it.
    juce::dsp::AudioBlock<float> block (buffer);
    for (auto _ : state)
    {
        beforeBlock();
        block.copyFrom (source);
        filter.process (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state);
}

template <typename Filter>
void runBlocks (benchmark::State& state, Filter& filter)
{
    runBlocks (state, filter, [] {});
}
} // namespace

static void TPTFilterSVF_LowPass (benchmark::State& state)
{
    vedra::TPTFilterSVF<float> filter;
    filter.setCutoffFrequency (22000.0f);
    filter.prepare (2, sampleRate);
    runBlocks (state, filter);
}
BENCHMARK (TPTFilterSVF_LowPass);

static void TPTFilterSVFPlus_TiltSettled (benchmark::State& state)
{
    vedra::TPTFilterSVFPlus<float> filter;
    filter.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    filter.setGain (2.0f);
    filter.prepare (2, sampleRate);
    runBlocks (state, filter);
}
BENCHMARK (TPTFilterSVFPlus_TiltSettled);

static void TPTFilterSVFPlus_TiltGliding (benchmark::State& state)
{
    // A new cutoff every block keeps the coefficients gliding: the cost while a setting moves.
    vedra::TPTFilterSVFPlus<float> filter;
    filter.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    filter.setGain (2.0f);
    filter.prepare (2, sampleRate);
    float cutoff = 500.0f;
    runBlocks (state, filter, [&]
    {
        // Climbs by 1 per block from 501 to 901, drops to 500 and climbs again, so no two
        // successive blocks share a cutoff.
        cutoff = cutoff > 900.0f ? 500.0f : cutoff + 1.0f;
        filter.setCutoffFrequency (cutoff);
    });
}
BENCHMARK (TPTFilterSVFPlus_TiltGliding);

static void IIRFilter_HighShelf (benchmark::State& state)
{
    vedra::IIRFilter<float> filter;
    filter.setType (vedra::IIRFilter<float>::highShelf);
    filter.setFrequency (1500.0f);
    // As an amplitude factor this is 10^(4/20), a gain of 4 dB.
    filter.setGainFactor (1.5848932f);
    filter.prepare (2, sampleRate);
    runBlocks (state, filter);
}
BENCHMARK (IIRFilter_HighShelf);
