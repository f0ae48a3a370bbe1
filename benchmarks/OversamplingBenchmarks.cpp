/*
 * Times a round trip up and back down through vedra's oversampler and JUCE's, with the same stage
 * layouts and filter figures. Overloads of configure and initialise hide the differences between
 * the two classes, so one template drives both. Stages are set up first, then processing is
 * initialised for them, and only then does the timing loop run. Both register the same argument
 * grid, so results pair up by entry and secondary.
 */
#include <benchmark/benchmark.h>

#include "vedra/oversampling/Oversampling.h"

namespace
{
constexpr int blockSize = 512;

/** Entry of the effect's oversampler arrays: 0 pass-through, 1..3 polyphase IIR stages with integer
    latency, 4..6 equiripple FIR stages; secondary selects the -80/-75 dB array over the -90/-80 dB one. */
void configure (vedra::Oversampling& os, int entry, bool secondary)
{
    if (entry == 0)
        return;
    const auto iir = entry <= 3;
    const auto upDb = secondary ? -80.0f : -90.0f, downDb = secondary ? -75.0f : -80.0f;
    // Removes any stages the constructor left, so that only those added below remain.
    os.clearOversamplingStages();
    // Each half-band stage doubles the rate: entry 3 adds three IIR stages for 8x, entry 4 a
    // single FIR stage for 2x.
    for (int s = 0; s < (iir ? entry : entry - 3); ++s)
        os.addOversamplingStage (iir ? vedra::Oversampling::polyphaseIIR : vedra::Oversampling::equirippleFIR, 0.05f, upDb, 0.05f, downDb);
    os.setUsingIntegerLatency (iir);
}

/** The same entry built from JUCE's oversampler, as the yardstick. */
void configure (juce::dsp::Oversampling<float>& os, int entry, bool secondary)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    if (entry == 0)
        return;
    const auto iir = entry <= 3;
    const auto upDb = secondary ? -80.0f : -90.0f, downDb = secondary ? -75.0f : -80.0f;
    os.clearOversamplingStages();
    for (int s = 0; s < (iir ? entry : entry - 3); ++s)
        os.addOversamplingStage (iir ? Filter::filterHalfBandPolyphaseIIR : Filter::filterHalfBandFIREquiripple, 0.05f, upDb, 0.05f, downDb);
    os.setUsingIntegerLatency (iir);
}

void initialise (vedra::Oversampling& os) { os.initProcessing (48000.0, blockSize); }
// JUCE's oversampler takes only the block size, as its filters are designed relative to the sample
// rate.
void initialise (juce::dsp::Oversampling<float>& os) { os.initProcessing (blockSize); }

/** Up- and down-sampling of a stereo block, nothing in between; time per base-rate stereo frame. */
template <typename OversamplerType, typename... ConstructorArgs>
void upAndDown (benchmark::State& state, ConstructorArgs... args)
{
    // With no arguments this still defines an object, not a function, because the parentheses hold
    // a pack expansion.
    OversamplerType os (args...);
    configure (os, static_cast<int> (state.range (0)), state.range (1) != 0);
    initialise (os);

    juce::ScopedNoDenormals noDenormals;
    juce::Random random (1);
    juce::AudioBuffer<float> source (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() - 0.5f);
    auto buffer = source;
    juce::dsp::AudioBlock<float> block (buffer);

    for (auto _ : state)
    {
        block.copyFrom (source);
        os.processSamplesUp (block);
        // Works from the up-sampled samples the oversampler kept from the call before, and
        // overwrites block with the result; hence the fresh copy at the top of the loop.
        os.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["factor"] = static_cast<double> (os.getOversamplingFactor());
}
} // namespace

static void Oversampling_UpAndDown (benchmark::State& state) { upAndDown<vedra::Oversampling> (state); }
static void JuceOversampling_UpAndDown (benchmark::State& state) { upAndDown<juce::dsp::Oversampling<float>> (state, size_t (2)); }

BENCHMARK (Oversampling_UpAndDown)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } })->ArgNames ({ "entry", "secondary" });
BENCHMARK (JuceOversampling_UpAndDown)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } })->ArgNames ({ "entry", "secondary" });
