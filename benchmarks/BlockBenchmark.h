#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

namespace plumora::bench
{
constexpr int blockSize = 512;

/** A block of a 220 Hz sine plus noise at the given peak level, the same on every run. */
inline juce::AudioBuffer<float> makeInput (int numChannels, float peak, double sampleRate)
{
    juce::AudioBuffer<float> input (numChannels, blockSize);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, peak * (0.7f * static_cast<float> (std::sin (6.283185307179586 * 220.0 * i / sampleRate + ch)) + noise (random)));
    return input;
}

/** Times processBlock over fresh copies of the input (the copy is part of the time, a few ns per sample) and
    reports the time per sample frame, all channels together, as "s/sample" (printed with an SI prefix, 12.3n = 12.3 ns). */
template <typename ProcessBlock>
void runBlocks (benchmark::State& state, const juce::AudioBuffer<float>& input, ProcessBlock&& processBlock)
{
    juce::AudioBuffer<float> work (input.getNumChannels(), input.getNumSamples());
    for (auto _ : state)
    {
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            work.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
        processBlock (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.counters["s/sample"] = benchmark::Counter (static_cast<double> (input.getNumSamples()),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace plumora::bench
