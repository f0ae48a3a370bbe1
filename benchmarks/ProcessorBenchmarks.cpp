// processBlock of the whole processor as a host calls it: 48 kHz stereo, 512-sample blocks.
#include "plugin/PluginProcessor.h"
#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A prepared processor fed with a second of deterministic noise at about -12 dBFS, block after block.
    Arguments: the Quality index (0 Draft .. 3 Pristine) and Linear Phase (0 off, 1 on). */
class ProcessorFixture : public benchmark::Fixture
{
public:
    void SetUp (benchmark::State& state) override
    {
        static const juce::ScopedJuceInitialiser_GUI juce;   // the parameter registry uses the message thread's timers

        processor = std::make_unique<CorvaneAudioProcessor>();
        setPlainValue ("quality", (float) state.range (0));
        setPlainValue ("linearphase", (float) state.range (1));
        processor->prepareToPlay (sampleRate, blockSize);

        source.setSize (2, (int) sampleRate);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
        buffer.setSize (2, blockSize);

        // Quality and Linear Phase take effect (re-preparing the chain) on the first block: keep that out of the timing.
        processNextBlock();
        processNextBlock();
    }

    void TearDown (benchmark::State&) override { processor.reset(); }

    void processNextBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
        processor->processBlock (buffer, midi);
    }

private:
    void setPlainValue (const char* id, float value)
    {
        auto* parameter = processor->getParameterManager().getParam (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::unique_ptr<CorvaneAudioProcessor> processor;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
    int position = 0;
};
} // namespace

BENCHMARK_DEFINE_F (ProcessorFixture, ProcessBlock) (benchmark::State& state)
{
    for (auto _ : state)
        processNextBlock();

    const auto samples = (double) state.iterations() * blockSize;
    // Time per stereo sample (shown in seconds with an SI prefix, e.g. 25n = 25 ns) and audio seconds per second.
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
// Default engine settings (Quality Good, minimum phase).
BENCHMARK_REGISTER_F (ProcessorFixture, ProcessBlock)->ArgNames ({ "quality", "linearphase" })->Args ({ 1, 0 })->Unit (benchmark::kMicrosecond);
