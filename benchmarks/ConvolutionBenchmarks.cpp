/*
 * Times a stereo FIR convolution and the real and complex transforms of several FFT engines, with
 * juce::dsp::FFT as a further row for comparison. Each benchmark builds its object and noise
 * before the timing loop, so setup stays out of the figures, and hands its output to DoNotOptimize
 * so that the work is not discarded. The FFT benchmarks get an engine index and an order from
 * engineArguments and reach either implementation through AnyFFT, whose name labels the row.
 */
#include <benchmark/benchmark.h>
#include "vedra/convolution/SuperConvolution.h"
#include "vedra/fft/FFT.h"
#include <random>

namespace
{
// The generator is reseeded on every call, so runs are repeatable and a shorter result equals the
// start of a longer one.
std::vector<float> noise (size_t length)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> d (-1.f, 1.f);
    std::vector<float> v (length);
    for (auto& s : v)
        s = d (rng);
    return v;
}

// Stereo convolution with the FIR of the emphasis and FOCUS stage (0.1 s) at F x 48 kHz with host
// blocks of 512, as that stage runs it; items are stereo sample frames at the oversampled rate.
void convolverFocusFir (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const int block = 512 * factor;
    // 0.1 s at the oversampled rate plus one centre tap, which keeps the length odd: factor 2
    // gives 9601 taps.
    const auto taps = noise ((size_t) (4800 * factor + 1));
    juce::AudioBuffer<float> fir (1, (int) taps.size());
    std::copy (taps.begin(), taps.end(), fir.getWritePointer (0));

    vedra::SuperConvolution conv;
    conv.prepare ({ 48000.0 * factor, (juce::uint32) block, 2 });
    conv.loadImpulseResponse (fir);

    juce::AudioBuffer<float> buffer (2, block);
    const auto input = noise ((size_t) block);
    for (int c = 0; c < 2; ++c)
        std::copy (input.begin(), input.end(), buffer.getWritePointer (c));

    for (auto _ : state)
    {
        conv.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.SetLabel (std::to_string (factor) + "x 48 kHz, block " + std::to_string (block));
}
BENCHMARK (convolverFocusFir)->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMicrosecond);

/** Engine index into the registry, or -1 for juce::dsp::FFT. */
struct AnyFFT
{
    AnyFFT (int engine, int order)
    {
        // The index is not range-checked, so it must stay below getEngines().size().
        if (engine < 0)
            juceFFT = std::make_unique<juce::dsp::FFT> (order);
        else
            ours = std::make_unique<vedra::FFT> (order, *vedra::FFT::Engine::getEngines()[(size_t) engine]);
    }
    const char* name() const { return ours != nullptr ? ours->getEngineName() : "juce::dsp::FFT"; }
    void realForward (float* d) const { ours != nullptr ? ours->performRealOnlyForwardTransform (d, true) : juceFFT->performRealOnlyForwardTransform (d, true); }
    void realInverse (float* d) const { ours != nullptr ? ours->performRealOnlyInverseTransform (d) : juceFFT->performRealOnlyInverseTransform (d); }
    void complexForward (const juce::dsp::Complex<float>* in, juce::dsp::Complex<float>* out) const
    {
        ours != nullptr ? ours->perform (in, out, false) : juceFFT->perform (in, out, false);
    }

    // The constructor sets exactly one of these two; the methods test ours and otherwise
    // dereference juceFFT.
    std::unique_ptr<vedra::FFT> ours;
    std::unique_ptr<juce::dsp::FFT> juceFFT;
};

void engineArguments (benchmark::internal::Benchmark* b)
{
    // The cast matters: compared with the unsigned size, -1 would convert to a huge value and the
    // loop would not run. Three engines, for example, give indices -1 to 2 and, with four orders
    // each, 16 rows.
    for (int engine = -1; engine < (int) vedra::FFT::Engine::getEngines().size(); ++engine)
        for (int order : { 6, 10, 13, 15 })
            b->Args ({ engine, order });
}

// A real forward and inverse pair, as the convolution engines use them; items are transform points.
void fftRealPair (benchmark::State& state)
{
    const AnyFFT fft ((int) state.range (0), (int) state.range (1));
    const int n = 1 << state.range (1);
    // The real transforms work in place and need room for the complex spectrum, hence 2n floats:
    // order 10 uses 2048 for 1024 points.
    auto data = noise (2 * (size_t) n);
    for (auto _ : state)
    {
        fft.realForward (data.data());
        fft.realInverse (data.data());
        benchmark::DoNotOptimize (data.data());
    }
    // Counts n points per iteration, although each one runs two transforms.
    state.SetItemsProcessed (state.iterations() * n);
    state.SetLabel (fft.name());
}
BENCHMARK (fftRealPair)->Apply (engineArguments);

void fftComplexForward (benchmark::State& state)
{
    const AnyFFT fft ((int) state.range (0), (int) state.range (1));
    const int n = 1 << state.range (1);
    const auto values = noise (2 * (size_t) n);
    std::vector<juce::dsp::Complex<float>> in ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = { values[2 * (size_t) i], values[2 * (size_t) i + 1] };
    for (auto _ : state)
    {
        // Out of place, so every iteration transforms the same input.
        fft.complexForward (in.data(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * n);
    state.SetLabel (fft.name());
}
BENCHMARK (fftComplexForward)->Apply (engineArguments);
} // namespace
