#include "vedra/saturation/ADAAWaveshapers.h"

#include <type_traits>

#include "vedra/util/DoubleLanes.h"

namespace vedra
{
void ADAAWaveshapers::prepare (double sampleRate, int, int)
{
    envelopeDecay = std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void ADAAWaveshapers::reset()
{
    for (auto& s : state)
        s = { 0.0, 0.0, getF1 (0.0), linearThreshold, 0.0, false, false };
}

void ADAAWaveshapers::initLookupTable (int tableType, int numPoints, float minX, float maxX)
{
    if (tableType < 0 || tableType > 3 || numPoints <= 1 || ! (minX < maxX))
        return;

    tableEnabled = false;
    const double step = (static_cast<double> (maxX) - minX) / (numPoints - 1);
    epsilonTable = epsilonDirect;
    bypassFloor = 0.0;
    if (tableType == 0)
    {
        // A step function has no slope inside a cell: differences below one step carry no information.
        epsilonTable = juce::jmax (step, epsilonDirect);
        bypassFloor = 2.0 * step;
    }
    else if (tableType == 1)
    {
        bypassFloor = juce::jmin (2.5 * step, 0.05);
    }

    ADAAIntegratedLookupTable<double>::Shape shape;
    shape.f = [this] (double x) { return getWaveshaper (x); };
    if (tableType == 2)
        shape.derivative = [this] (double x) { return getD1 (x); };
    if (tableType == 3)
        shape.secondDerivative = [this] (double x) { return getD2 (x); };
    shape.f1AtZero = getF1 (0.0);
    shape.f2AtZero = getF2 (0.0);

    auto newTable = std::make_unique<ADAAIntegratedLookupTable<double>>();
    if (newTable->build (tableType, numPoints, static_cast<double> (minX), static_cast<double> (maxX), shape))
    {
        table = std::move (newTable);
        tableEnabled = true;
    }
    // The table's pass keeps only the inputs: the analytic pass, should it run again, needs its own terms.
    for (auto& s : state)
    {
        s.f2OfX1Valid = false;
        s.previousTerm = std::abs (s.x1 - s.x2) < epsilonDirect ? getF1 (0.5 * (s.x1 + s.x2)) : (getF2 (s.x1) - getF2 (s.x2)) / (s.x1 - s.x2);
    }
}

void ADAAWaveshapers::processSamplesADAA2LUT (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! tableEnabled)
    {
        processSamplesADAA2Direct (block, linearThreshold);
        return;
    }
    const double threshold = linearThreshold > 0.0 ? juce::jmax (bypassFloor, linearThreshold) : 0.0;
    processADAA2 (block, *table, epsilonTable, threshold);
}

void ADAAWaveshapers::processSamplesADAA2LUT (ADAAWaveshapers& first, ADAAWaveshapers& second, juce::dsp::AudioBlock<float> block,
                                              juce::dsp::AudioBlock<float> firstOut) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), first.state.size());
    if (! canSharePass (first, second, numChannels))
    {
        firstOut.copyFrom (block);
        first.processSamplesADAA2LUT (firstOut);
        second.processSamplesADAA2LUT (block);
        return;
    }

    const size_t numSamples = block.getNumSamples();
    double* a = first.chunkTerm.data();
    double* b = second.chunkTerm.data();
    for (size_t ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        float* firstSamples = firstOut.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            first.loadChunk (samples + start, n, first.state[ch], first.epsilonTable);
            shapeTableChunks (first, second, a, b, n, ch);
            for (size_t i = 0; i < n; ++i)
            {
                firstSamples[start + i] = static_cast<float> (a[i]);
                samples[start + i] = static_cast<float> (b[i]);
            }
        }
    }
}

bool ADAAWaveshapers::processMixADAA2LUT (ADAAWaveshapers& first, double firstWeight, ADAAWaveshapers& second, double secondWeight,
                                          juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), first.state.size());
    if (! canSharePass (first, second, numChannels))
        return false;

    const size_t numSamples = block.getNumSamples();
    double* a = first.chunkTerm.data();
    double* b = second.chunkTerm.data();
    for (size_t ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            first.loadChunk (samples + start, n, first.state[ch], first.epsilonTable);
            shapeTableChunks (first, second, a, b, n, ch);
            for (size_t i = 0; i < n; ++i)
                samples[start + i] = static_cast<float> (firstWeight * a[i] + secondWeight * b[i]);
        }
    }
    return true;
}


void ADAAWaveshapers::shapeTableChunk (const ADAAWaveshapers& source, double* out, size_t n, ChannelState& s) const noexcept
{
    table->getADAA2 (source.chunkX.data(), source.chunkInverseStep.data(), source.chunkInverseSpan.data(), out, n);
    source.advanceTable (s, n);
}

void ADAAWaveshapers::shapeTableChunks (ADAAWaveshapers& first, ADAAWaveshapers& second, double* firstOut, double* secondOut, size_t n,
                                        size_t channel) noexcept
{
    ADAAIntegratedLookupTable<double>::getADAA2 (*first.table, *second.table, first.chunkX.data(), first.chunkInverseStep.data(),
                                                 first.chunkInverseSpan.data(), firstOut, secondOut, n);
    first.advanceTable (first.state[channel], n);
    first.advanceTable (second.state[channel], n);
}

void ADAAWaveshapers::advanceTable (ChannelState& s, size_t n) const noexcept
{
    s.x2 = chunkX[n];
    s.x1 = chunkX[n + 1];
    s.f2OfX1Valid = false;
}

bool ADAAWaveshapers::canSharePass (const ADAAWaveshapers& first, const ADAAWaveshapers& second, size_t numChannels) noexcept
{
    bool shared = first.readsTableWithoutBypass() && second.readsTableWithoutBypass() && first.epsilonTable == second.epsilonTable;
    for (size_t ch = 0; ch < numChannels; ++ch)
        shared = shared && first.state[ch].x1 == second.state[ch].x1 && first.state[ch].x2 == second.state[ch].x2;
    return shared;
}

struct ADAAWaveshapers::Kernels
{
#if VEDRA_DOUBLE_LANES
    template <size_t numLanes>
    using Doubles = typename lanes::Vectors<numLanes>::Doubles;
#endif

    /** loadChunk after x2 and x1; returns nearGroups. */
    struct LoadChunk
    {
        template <size_t numLanes>
        static std::uint32_t run (ADAAWaveshapers& shaper, const float* samples, size_t n, double epsilon) noexcept
        {
            double* x = shaper.chunkX.data();
            double* inverseStep = shaper.chunkInverseStep.data() + 1; // [0]: from x2 to x1, set by loadChunk
            double* inverseSpan = shaper.chunkInverseSpan.data();
            std::uint32_t nearGroups = 0;
            size_t i = 0;
#if VEDRA_DOUBLE_LANES
            if constexpr (numLanes > 1)
            {
                using Vector = Doubles<numLanes>;
                using Mask = decltype (Vector {} < Vector {});
                Vector one, two, limit, before; // before: x2 and x1 of the first input in its last two lanes
                Mask magnitude;
                lanes::fill (one, 1.0);
                lanes::fill (two, 2.0);
                lanes::fill (limit, epsilon);
                lanes::fill (magnitude, 0x7fffffffffffffff);
                lanes::fill (before, x[1]);
                before[numLanes - 2] = x[0];
                const size_t lanesEnd = n - n % numLanes;
                for (size_t group = 0; i < lanesEnd; ++group)
                {
                    Mask near {};
                    for (const size_t end = juce::jmin (lanesEnd, i + groupSize); i < end; i += numLanes)
                    {
                        Vector now;
                        lanes::loadFloats (now, samples + i);
                        lanes::store (x + i + 2, now);
                        Vector previous, twoBefore;
                        lanes::window<numLanes - 1> (before, now, previous);
                        lanes::window<numLanes - 2> (before, now, twoBefore);
                        const Vector step = now - previous, span = now - twoBefore;
                        lanes::store (inverseStep + i, one / step);
                        lanes::store (inverseSpan + i, two / span);
                        lanes::orLess (near, (Vector) ((Mask) step & magnitude), limit);
                        lanes::orLess (near, (Vector) ((Mask) span & magnitude), limit);
                        before = now;
                    }
                    if (lanes::any (near))
                        nearGroups |= 1u << group;
                }
            }
#endif
            for (; i < n; ++i)
            {
                x[i + 2] = samples[i];
                const double step = x[i + 2] - x[i + 1], span = x[i + 2] - x[i];
                inverseStep[i] = 1.0 / step;
                inverseSpan[i] = 2.0 / span;
                if (std::abs (step) < epsilon || std::abs (span) < epsilon)
                    nearGroups |= 1u << (i / groupSize);
            }
            return nearGroups;
        }
    };

    /** out[i] = (values[i + 1] - values[i]) * inverse[i], kept in double or rounded to float. */
    struct Quotients
    {
        template <size_t numLanes, typename Out>
        static void run (const double* values, const double* inverse, Out* out, size_t n) noexcept
        {
            size_t i = 0;
#if VEDRA_DOUBLE_LANES
            if constexpr (numLanes > 1)
                for (; i + numLanes <= n; i += numLanes)
                {
                    Doubles<numLanes> next, now, r;
                    lanes::load (next, values + i + 1);
                    lanes::load (now, values + i);
                    lanes::load (r, inverse + i);
                    if constexpr (std::is_same_v<Out, float>)
                        lanes::storeFloats (out + i, (next - now) * r);
                    else
                        lanes::store (out + i, (next - now) * r);
                }
#endif
            for (; i < n; ++i)
                out[i] = static_cast<Out> ((values[i + 1] - values[i]) * inverse[i]);
        }
    };
};

void ADAAWaveshapers::loadChunk (const float* samples, size_t n, const ChannelState& s, double epsilon) noexcept
{
    chunkX[0] = s.x2;
    chunkX[1] = s.x1;
    chunkInverseStep[0] = 1.0 / (s.x1 - s.x2);
    nearGroups = lanes::run<Kernels::LoadChunk> (*this, samples, n, epsilon);
}

void ADAAWaveshapers::quotientTerms (const double* f2, const double* inverseStep, double* term, size_t n) noexcept
{
    lanes::run<Kernels::Quotients> (f2, inverseStep, term, n);
}

void ADAAWaveshapers::quotientOutputs (const double* term, const double* inverseSpan, float* out, size_t n) noexcept
{
    lanes::run<Kernels::Quotients> (term, inverseSpan, out, n);
}
} // namespace vedra
