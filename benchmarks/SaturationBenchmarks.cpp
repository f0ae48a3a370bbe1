#include "benchmarks/BlockBenchmark.h"
#include "vedra/saturation/ADAAAtan.h"
#include "vedra/saturation/ADAAHardClipper.h"
#include "vedra/saturation/ADAAWaveshaperPair.h"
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

// The pair the chain mixes (hard clipper and arctangent at 50/50, their tables as the chain builds them) at 2x of
// 48 kHz, in its shared pass, on a second of stereo material shaped like bass-heavy music as the chain's
// compressor hands it on: a strong bass whose slow peaks (where neighbouring inputs nearly coincide) send a few
// per cent of the outputs to the exact forms, a faint decaying chord and treble, peaking past the clipper's
// knee; 1024 samples per block, as at Quality Good.
void ADAAWaveshaperPairMix (benchmark::State& state)
{
    constexpr double rate = 96000.0;
    constexpr int length = 96000, block = 1024;
    vedra::ADAAWaveshaperPair pair;
    pair.getFirst().initLookupTable (2, 10001, -2.0f, 2.0f);
    pair.getSecond().initLookupTable (2, 10001, -40.0f, 40.0f);
    pair.prepare (rate, block, 2);
    juce::AudioBuffer<float> source (2, length + block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = (i % length) / rate, twoPi = 6.283185307179586;
            const double sinceBeat = std::fmod (t, 0.25);
            source.setSample (ch, i, static_cast<float> (1.1 * std::sin (twoPi * 55.0 * t + ch)
                                                         + 0.06 * std::exp (-4.0 * sinceBeat) * std::sin (twoPi * 330.0 * t)
                                                         + 0.01 * std::sin (twoPi * 4100.0 * t)));
        }
    juce::AudioBuffer<float> work (2, block);
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, source, ch, position, block);
        position = (position + block) % length;
        pair.processMix (0.5, 0.5, juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.counters["s/sample"] = benchmark::Counter (block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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
BENCHMARK (ADAAWaveshaperPairMix);
BENCHMARK (DiodeClipperGrit)->Arg (1)->Arg (2);
BENCHMARK (DiodeClipperWrightOmega)->Arg (1)->Arg (2);
BENCHMARK (TriodeStagePure)->Arg (1)->Arg (2);
