// processBlock of the whole processor as a host calls it: 48 kHz stereo, 512-sample blocks, with a
// baseline of JUCE's own 2x oversampled limiter timed in the same run, so that figures from different
// machines compare as a ratio.
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double minimumSeconds = 0.25;

/** Two seconds of music-like stereo material peaking near -3 dBFS: a bass line, a decaying chord on
    every beat and a noise burst on every other beat, mixed differently per channel. */
const juce::AudioBuffer<float>& musicLike()
{
    static const juce::AudioBuffer<float> source = []
    {
        constexpr int numSamples = 2 * static_cast<int> (sampleRate);
        juce::AudioBuffer<float> b (2, numSamples);
        juce::Random random (7);
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double bassHz[] = { 55.0, 73.42, 65.41, 49.0 };
        const double chordHz[] = { 220.0, 277.18, 329.63, 440.0, 554.37 };
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const double t = i / sampleRate;
                const int beat = static_cast<int> (t / 0.25);
                const double sinceBeat = t - beat * 0.25;
                double chord = 0.0;
                for (auto f : chordHz)
                    chord += std::sin (twoPi * f * t + f + ch);
                const double bass = 0.3 * std::sin (twoPi * bassHz[(beat / 4) % 4] * t);
                const double burst = (beat % 2 == 1 ? 0.25 : 0.0) * std::exp (-30.0 * sinceBeat) * (random.nextDouble() * 2.0 - 1.0);
                b.setSample (ch, i, static_cast<float> (bass * (1.2 - 0.4 * ch) + 0.06 * std::exp (-4.0 * sinceBeat) * (0.6 + 0.4 * ch) * chord + burst));
            }
        return b;
    }();
    return source;
}

/** Feeds the source block after block through process (which works in place on a stereo block). */
class BlockFeeder
{
public:
    BlockFeeder() : buffer (2, blockSize) {}

    template <typename Process>
    void next (Process&& process)
    {
        const auto& source = musicLike();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
        process (buffer);
    }

private:
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

/** The baseline: juce::dsp::Oversampling (2x, polyphase IIR, maximum quality) around juce::dsp::Limiter
    (threshold -1 dB, release 50 ms), stereo at 48 kHz. */
class JuceBaseline
{
public:
    JuceBaseline()
    {
        oversampling.initProcessing (blockSize);
        limiter.prepare ({ 2.0 * sampleRate, 2 * blockSize, 2 });
        limiter.setThreshold (-1.0f);
        limiter.setRelease (50.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling.processSamplesUp (block);
        limiter.process (juce::dsp::ProcessContextReplacing<float> (up));
        oversampling.processSamplesDown (block);
    }

private:
    juce::dsp::Oversampling<float> oversampling { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false };
    juce::dsp::Limiter<float> limiter;
};

/** The baseline's time per stereo sample in seconds, best of five short rounds, measured just before
    each timing of the chain so that both see the processor in the same state (clock, caches). */
double baselineSecondsPerSample()
{
    JuceBaseline baseline;
    BlockFeeder feeder;
    constexpr int blocksPerRound = 100;
    double best = 1.0;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocksPerRound; ++b)
            feeder.next ([&] (juce::AudioBuffer<float>& buffer) { baseline.process (buffer); });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count() / (blocksPerRound * blockSize));
    }
    return best;
}

/** ns per stereo sample and real-time factor; for the chain also its time per sample over the
    baseline's (elapsedSeconds is the wall-clock time of the timing loop). */
void reportCounters (benchmark::State& state, double elapsedSeconds, double baselineSeconds)
{
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    // Shown in seconds with an SI prefix (25n = 25 ns) and in audio seconds per second.
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    if (baselineSeconds > 0.0)
        state.counters["x_juce"] = elapsedSeconds / samples / baselineSeconds;
}

/** Runs step in the timing loop and returns the loop's wall-clock time in seconds. */
template <typename Step>
double timeLoop (benchmark::State& state, Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        step();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** A prepared processor at PUSH 50 %, HARMONICS 30 %, DIMENSION 30 %, fed with music-like material.
    Arguments: the Quality index (0 Draft .. 3 Pristine) and Linear Phase (0 off, 1 on); the True Peak
    setting is BS.1770 here and Precise in PreciseProcessorFixture. */
class ProcessorFixture : public benchmark::Fixture
{
public:
    void SetUp (benchmark::State& state) override
    {
        processor = std::make_unique<CorvaneAudioProcessor>();
        setPlainValue (ParamIDs::quality, static_cast<float> (state.range (0)));
        setPlainValue (ParamIDs::linearPhase, static_cast<float> (state.range (1)));
        setPlainValue (ParamIDs::push, 50.0f);
        setPlainValue (ParamIDs::harmonics, 30.0f);
        setPlainValue (ParamIDs::dimension, 30.0f);
        processor->getParameterManager().setValue (ParamIDs::truePeak, precise() ? 1.0f : 0.0f);
        processor->prepareToPlay (sampleRate, blockSize);

        // Quality and Linear Phase take effect (re-preparing the chain) on the first block, and the
        // smoothed settings then ramp: keep both out of the timing.
        for (int b = 0; b < 20; ++b)
            processNextBlock();
    }

    void TearDown (benchmark::State&) override { processor.reset(); }

    void processNextBlock()
    {
        feeder.next ([this] (juce::AudioBuffer<float>& buffer) { processor->processBlock (buffer, midi); });
    }

    /** Times processBlock against the baseline measured just before. */
    void timeBlocks (benchmark::State& state)
    {
        const auto baselineSeconds = baselineSecondsPerSample();
        const auto seconds = timeLoop (state, [this] { processNextBlock(); });
        reportCounters (state, seconds, baselineSeconds);
    }

protected:
    virtual bool precise() const { return false; }

private:
    void setPlainValue (const char* id, float value)
    {
        auto* parameter = processor->getParameterManager().getParam (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::unique_ptr<CorvaneAudioProcessor> processor;
    BlockFeeder feeder;
    juce::MidiBuffer midi;
};

class PreciseProcessorFixture : public ProcessorFixture
{
protected:
    bool precise() const override { return true; }
};

void JuceOversampledLimiter (benchmark::State& state)
{
    JuceBaseline baseline;
    BlockFeeder feeder;
    const auto seconds = timeLoop (state, [&] { feeder.next ([&] (juce::AudioBuffer<float>& buffer) { baseline.process (buffer); }); });
    reportCounters (state, seconds, 0.0);
}
} // namespace

BENCHMARK_DEFINE_F (ProcessorFixture, ProcessBlock) (benchmark::State& state) { timeBlocks (state); }
BENCHMARK_REGISTER_F (ProcessorFixture, ProcessBlock)
    ->ArgNames ({ ParamIDs::quality, ParamIDs::linearPhase })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->MinTime (minimumSeconds)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_DEFINE_F (PreciseProcessorFixture, ProcessBlock) (benchmark::State& state) { timeBlocks (state); }
BENCHMARK_REGISTER_F (PreciseProcessorFixture, ProcessBlock)
    ->ArgNames ({ ParamIDs::quality, ParamIDs::linearPhase })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0 } })
    ->MinTime (minimumSeconds)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (JuceOversampledLimiter)->MinTime (minimumSeconds)->Unit (benchmark::kMicrosecond);
