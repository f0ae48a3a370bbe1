#include <benchmark/benchmark.h>
#include "plugin/dsp/LinearPhaseFiltering.h"
#include <random>

namespace
{
// The stage before the saturation (10 Hz high-pass twice, emphasis tilt, FOCUS) at F x 48 kHz with
// host blocks of 512, in minimum phase (arg 1 = 0) or linear phase (1); items are stereo frames.
void focusStage (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const bool linear = state.range (1) != 0;
    const int block = 512 * factor;

    LinearPhaseFiltering::Parameters p;
    p.highPassEnabled = true;
    p.highPassFrequencyHz = 10.f;
    p.highPassSecondStage = true;
    p.emphasisTiltEnabled = true;
    p.emphasisTiltGain = 1.778f;
    p.focusEnabled = true;
    p.focusAmount = 0.7f;
    LinearPhaseFiltering stage (p);
    stage.setLinearPhaseEnabled (linear);
    stage.prepare (48000.0 * factor, block, 2);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, d (rng));

    for (auto _ : state)
    {
        stage.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.SetLabel (std::to_string (factor) + "x 48 kHz, " + (linear ? "linear phase" : "minimum phase"));
}
BENCHMARK (focusStage)->ArgsProduct ({ { 1, 2, 8 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
} // namespace
