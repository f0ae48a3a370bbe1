/*
 * Times the lookahead limiter, the output stage and the dither on loud stereo noise. Each
 * benchmark configures its processor once, then gives runBlocks a lambda that processes one block
 * in place. The noise is stepped through in a loop, so successive blocks bring different material
 * to the same processor object.
 */
#include <benchmark/benchmark.h>

#include <random>

#include <juce_audio_basics/juce_audio_basics.h>

#include "vedra/brickwall/LookaheadLimiter.h"
#include "vedra/brickwall/OutputStage.h"
#include "vedra/dither/Dither.h"

namespace
{
constexpr int blockSize = 512;

/** Loud noise that keeps the limiters reducing most of the time, as a mastering chain does. */
juce::AudioBuffer<float> loudNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    std::mt19937 random (1);
    // With a deviation of 0.5, a ceiling of -1 dB (about 0.89) lies near 1.8 deviations, so about
    // 7 % of the samples exceed it.
    std::normal_distribution<float> gauss (0.0f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, gauss (random));
    return buffer;
}

/** Runs process over a long loud signal block by block; reports ns per stereo sample. */
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    // 65536 frames are exactly 128 blocks, so position returns to 0 after the last one and the
    // copy below never reads past the end.
    const auto source = loudNoise (1 << 16);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        position = (position + blockSize) % source.getNumSamples();
        // The AudioBlock is a view passed by value: what process writes through it lands in block.
        process (juce::dsp::AudioBlock<float> (block));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    // The iteration-invariant flag makes the library multiply by the iteration count, so the value
    // given here is the frames of one iteration.
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LookaheadLimiterStereo (benchmark::State& state)
{
    brickwall::LookaheadLimiter limiter;
    // The rate argument is an integer, and a braced initialiser does not allow its implicit
    // conversion to double.
    limiter.prepare ({ static_cast<double> (state.range (0)), blockSize, 2 });
    limiter.setCeilingDb (-1.0f);
    limiter.setKneeDb (5.0f);
    limiter.setLookaheadMs (5.0f);
    limiter.setReleaseMs (50.0f);
    limiter.setAdaptiveAmount (0.5f);
    limiter.setAdaptiveRelease (state.range (1) != 0);
    limiter.setStereoLink (1.0f);
    limiter.resetMainStage();
    runBlocks (state, [&] (juce::dsp::AudioBlock<float> b) { limiter.process (b); });
}

void OutputStageStereo (benchmark::State& state)
{
    brickwall::OutputStage stage;
    stage.prepare ({ 48000.0, blockSize, 2 }, 2.5);
    stage.setCeilingDb (-1.0f);
    stage.setTruePeakDetection (state.range (0) != 0);
    stage.reset();
    runBlocks (state, [&] (juce::dsp::AudioBlock<float> b) { stage.process (b); });
}

void DitherStereo (benchmark::State& state)
{
    vedra::Dither dither;
    dither.prepare ({ 48000.0, blockSize, 2 });
    dither.setType (static_cast<vedra::Dither::Type> (state.range (0)));
    dither.setAutoMute (true);
    dither.setBitDepth (16);
    runBlocks (state, [&] (juce::dsp::AudioBlock<float> b) { dither.process (b); });
}
} // namespace

// Rates: 48 kHz and its 2x and 4x, where the chain runs the main limiter.
BENCHMARK (LookaheadLimiterStereo)->ArgNames ({ "rate", "adaptive" })->ArgsProduct ({ { 48000, 96000, 192000 }, { 0, 1 } });
BENCHMARK (OutputStageStereo)->ArgName ("truePeak")->Arg (0)->Arg (1);
BENCHMARK (DitherStereo)->ArgName ("type")->Arg (1)->Arg (2)->Arg (3);
