/*
 * Times the two push-stage configurations of SuperDynamics on the same input and settings, in mono
 * and stereo. Both benchmarks share one function, so only the applied configuration differs
 * between them.
 */
#include "benchmarks/BlockBenchmark.h"
#include "plugin/dsp/SuperDynamics.h"

namespace
{
// The push stages as the chain runs them at 2x of 44.1 kHz, compressing a loud signal by several dB.
void pushStage (benchmark::State& state, SuperDynamics::PushStage stage)
{
    constexpr double rate = 88200.0;
    const int channels = static_cast<int> (state.range (0));
    SuperDynamics dynamics;
    dynamics.applyPushStageConfiguration (stage);
    dynamics.prepare ({ rate, static_cast<juce::uint32> (plumora::bench::blockSize), static_cast<juce::uint32> (channels) });
    // These follow the stage configuration, so both stages are given the same four values.
    dynamics.setThresholdDb (-18.0f);
    dynamics.setRatio (3.0f);
    dynamics.setAttackMs (5.0f);
    dynamics.setReleaseMs (60.0f);
    // A peak of 0.9 is about -0.9 dBFS, some 17 dB above the threshold.
    const auto input = plumora::bench::makeInput (channels, 0.9f, rate);
    plumora::bench::runBlocks (state, input, [&] (juce::AudioBuffer<float>& b) { dynamics.process (juce::dsp::AudioBlock<float> (b)); });
}

void SuperDynamicsFirstPushStage (benchmark::State& state) { pushStage (state, SuperDynamics::PushStage::first); }
void SuperDynamicsSecondPushStage (benchmark::State& state) { pushStage (state, SuperDynamics::PushStage::second); }
} // namespace

BENCHMARK (SuperDynamicsFirstPushStage)->Arg (1)->Arg (2);
BENCHMARK (SuperDynamicsSecondPushStage)->Arg (1)->Arg (2);
