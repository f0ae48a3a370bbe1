#pragma once

#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

namespace vedra
{
/** A fast Fourier transform of size 2^order with the interface and bin layout of juce::dsp::FFT.
    The engine behind it is the registered engine of highest priority that can serve the order.
    Construction allocates; the transforms never do. One instance serves one thread at a time
    (engines keep scratch space), so create one per thread and order and reuse it. */
class FFT
{
public:
    using Complex = juce::dsp::Complex<float>;

    /** The transforms one engine provides for one order; same contract as the FFT's own operations. */
    struct Instance
    {
        virtual ~Instance() = default;
        virtual void perform (const Complex* input, Complex* output, bool inverse) const noexcept = 0;
        virtual void performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept = 0;
        virtual void performRealOnlyInverseTransform (float* data) const noexcept = 0;
    };

    /** Registration record of one engine kind. Every record constructed joins the shared list,
        which stays sorted by descending priority. */
    struct Engine
    {
        Engine (const char* name, int priority);
        virtual ~Engine();
        Engine (const Engine&) = delete;
        Engine& operator= (const Engine&) = delete;

        /** A new instance for 2^order points, or nullptr when this engine cannot serve the order. */
        virtual std::unique_ptr<Instance> create (int order) const = 0;

        const char* getName() const noexcept { return name; }
        int getPriority() const noexcept { return priority; }

        /** Every registered engine, highest priority first. */
        static const std::vector<const Engine*>& getEngines();

    private:
        static std::vector<const Engine*>& getList();
        const char* name;
        int priority;
    };

    /** The registration record of an instance type with a static `priority`, a static `name` and a
        constructor taking the order. */
    template <typename InstanceType>
    struct EngineImpl final : Engine
    {
        EngineImpl() : Engine (InstanceType::name, InstanceType::priority) {}
        std::unique_ptr<Instance> create (int order) const override { return std::make_unique<InstanceType> (order); }
    };

    /** Transforms of 2^order points (order 0 to 30) with the best engine available. */
    explicit FFT (int order);
    /** Transforms of 2^order points with the given engine (for comparing engines). */
    FFT (int order, const Engine& engine);

    FFT (FFT&&) noexcept;
    FFT& operator= (FFT&&) noexcept;
    ~FFT();

    /** Complex transform of getSize() points: forward X[k] = sum x[n] e^(-j2pi kn/N), unscaled;
        inverse with e^(+j2pi kn/N), scaled by 1/N. input may equal output. */
    void perform (const Complex* input, Complex* output, bool inverse) const noexcept;

    /** In place on 2N floats: N reals in the first half become N/2 + 1 interleaved bins (the imaginary
        parts of bins 0 and N/2 are 0); unless the flag is set, bins N/2 + 1 .. N - 1 get the conjugates
        of bins N/2 - 1 .. 1. */
    void performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies = false) const noexcept;

    /** In place on 2N floats: N/2 + 1 interleaved bins become N reals scaled by 1/N in the first half;
        the second half is cleared. */
    void performRealOnlyInverseTransform (float* data) const noexcept;

    int getSize() const noexcept { return size; }
    /** Name of the engine in use. */
    const char* getEngineName() const noexcept { return engineName; }

private:
    std::unique_ptr<Instance> instance;
    const char* engineName = "";
    int size = 1;
};
} // namespace vedra
