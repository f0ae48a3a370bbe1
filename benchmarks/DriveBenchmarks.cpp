/*
 * Times the loudness meter and the harmonics stage block by block, and the stage's calibration as
 * one whole call. The block benchmarks prepare their object once and pass a lambda to runBlocks,
 * which refills the block before each call, so filter and ramp state carries on while the input
 * repeats. The harmonics benchmarks take their character indices from SaturationProcessing, so the
 * rows follow numCharacters.
 */
#include "benchmarks/BlockBenchmark.h"

#include "plugin/dsp/SaturationProcessing.h"
#include "vedra/metering/LUFSProcessor.h"

namespace
{
template <int channels>
void LUFSMeter (benchmark::State& state)
{
    vedra::LUFSProcessor meter;
    meter.prepare (96000.0, plumora::bench::blockSize, channels);
    plumora::bench::runBlocks (state, plumora::bench::makeInput (channels, 0.5f, 96000.0), [&] (juce::AudioBuffer<float>& block)
    {
        meter.process (juce::dsp::AudioBlock<const float> (block));
        // Reading the loudness here makes the query part of the time for every block.
        benchmark::DoNotOptimize (meter.getMomentaryLoudness());
    });
}
BENCHMARK_TEMPLATE (LUFSMeter, 1);
BENCHMARK_TEMPLATE (LUFSMeter, 2);

/** Every harmonics character's index, as a benchmark argument. */
std::vector<int64_t> characters()
{
    // The range includes both ends, hence the - 1.
    return benchmark::CreateDenseRange (0, SaturationProcessing::numCharacters - 1, 1);
}

/** A harmonics character, stereo at 96 kHz, drive settled or (ramping = 1) always moving, so that
    the make-up is read per sample. */
void Harmonics (benchmark::State& state)
{
    const int character = static_cast<int> (state.range (0));
    const bool ramping = state.range (1) != 0;
    SaturationProcessing stage (SaturationProcessing::getTypeForCharacter (character));
    stage.prepare (96000.0, plumora::bench::blockSize, 2);
    float harmonics = 0.5f;
    stage.setDriveParameter (SaturationProcessing::getDriveLaw (character, harmonics).getDriveGain());
    plumora::bench::runBlocks (state, plumora::bench::makeInput (2, 0.5f, 96000.0), [&] (juce::AudioBuffer<float>& block)
    {
        if (ramping)
        {
            // Starting from 0.5 this gives 0.75, 0.25, 0.75 and so on, so each block of 512 frames
            // gets a drive target different from the last.
            harmonics = harmonics > 0.5f ? 0.25f : 0.75f;
            stage.setDriveParameter (SaturationProcessing::getDriveLaw (character, harmonics).getDriveGain());
        }
        stage.process (juce::dsp::AudioBlock<float> (block));
    });
}
BENCHMARK (Harmonics)->ArgsProduct ({ characters(), { 0, 1 } })->ArgNames ({ "character", "ramping" });

/** One calibration sweep (25 half-second runs through the model and the meter) at a rate in kHz. */
void HarmonicsCalibration (benchmark::State& state)
{
    const int character = static_cast<int> (state.range (0));
    const double rate = 1000.0 * static_cast<double> (state.range (1));
    for (auto _ : state)
    {
        // A new stage per iteration keeps a result stored in an earlier object from shortening the
        // sweep; its construction is therefore timed too.
        SaturationProcessing stage (SaturationProcessing::getTypeForCharacter (character));
        stage.calibrate (rate);
        benchmark::DoNotOptimize (stage.isCalibratedFor (rate));
    }
}
BENCHMARK (HarmonicsCalibration)->ArgsProduct ({ characters(), { 48, 384 } })->ArgNames ({ "character", "kHz" })->Unit (benchmark::kMillisecond);
} // namespace
