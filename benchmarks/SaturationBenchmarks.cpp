#include "benchmarks/BlockBenchmark.h"
#include "vedra/saturation/ADAAAtan.h"
#include "vedra/saturation/ADAAHardClipper.h"
#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"
#include "vedra/saturation/DiodeClipper.h"

namespace
{
// The waveshapers as the chain builds them (type-2 tables of 10001 points), at 4x of 2x of 44.1 kHz, driven
// well into clipping.
template <typename Shaper>
void adaaShaper (benchmark::State& state, float tableRange)
{
    constexpr double rate = 352800.0;
    const int channels = static_cast<int> (state.range (0));
    Shaper shaper;
    shaper.initLookupTable (2, 10001, -tableRange, tableRange);
    shaper.prepare (rate, plumora::bench::blockSize, channels);
    const auto input = plumora::bench::makeInput (channels, 4.0f, rate);
    plumora::bench::runBlocks (state, input, [&] (juce::AudioBuffer<float>& b) { shaper.processSamplesADAA2LUT (juce::dsp::AudioBlock<float> (b)); });
}

void ADAAHardClipperTable (benchmark::State& state) { adaaShaper<vedra::ADAAHardClipper> (state, 2.0f); }
void ADAAAtanTable (benchmark::State& state) { adaaShaper<vedra::ADAAAtan> (state, 40.0f); }

// GRIT's clipper at 2x of 44.1 kHz with the harmonics stage's level into it: its own limited-step Newton
// solver (2), and the Wright-omega solver (3) with two refinements for comparison.
void diodeClipper (benchmark::State& state, int solver)
{
    constexpr double rate = 88200.0;
    const int channels = static_cast<int> (state.range (0));
    vedra::DiodeClipper clipper;
    clipper.setDiodeModel (0);
    clipper.setConfiguration (1);
    clipper.setSolver (solver);
    clipper.setRefinementIterations (2);
    clipper.setTemperatureCelsius (30.0);
    clipper.setResistanceOhms (1.0e5);
    clipper.setCapacitanceFarads (7.957747154594768e-11);
    clipper.prepare (rate, channels, 0);
    const auto input = plumora::bench::makeInput (channels, 5.0f, rate);
    plumora::bench::runBlocks (state, input, [&] (juce::AudioBuffer<float>& b) { clipper.process (juce::dsp::AudioBlock<float> (b)); });
}

void DiodeClipperGrit (benchmark::State& state) { diodeClipper (state, 2); }
void DiodeClipperWrightOmega (benchmark::State& state) { diodeClipper (state, 3); }

// PURE's triode stage at 2x of 44.1 kHz.
void TriodeStagePure (benchmark::State& state)
{
    constexpr double rate = 88200.0;
    const int channels = static_cast<int> (state.range (0));
    vedra::CommonCathodeTriodeAmplifierStage stage;
    stage.setAsymmetry (0.3f);
    stage.setBias (0.6f);
    stage.setInputGain (0.2f);
    stage.setOutputGain (0.06f);
    stage.setOperatingPoint (1.22739029f, 0.00122712762f, 0.0f, 177.287231f);
    stage.prepare (rate, channels, 0);
    const auto input = plumora::bench::makeInput (channels, 4.0f, rate);
    plumora::bench::runBlocks (state, input, [&] (juce::AudioBuffer<float>& b) { stage.process (juce::dsp::AudioBlock<float> (b)); });
}
} // namespace

BENCHMARK (ADAAHardClipperTable)->Arg (1)->Arg (2);
BENCHMARK (ADAAAtanTable)->Arg (1)->Arg (2);
BENCHMARK (DiodeClipperGrit)->Arg (1)->Arg (2);
BENCHMARK (DiodeClipperWrightOmega)->Arg (1)->Arg (2);
BENCHMARK (TriodeStagePure)->Arg (1)->Arg (2);
