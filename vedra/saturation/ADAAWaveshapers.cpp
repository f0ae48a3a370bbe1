/*
 * Applies a waveshaper with second-order antiderivative anti-aliasing: an output is a divided
 * difference of F2 over the current input and the two before it. A channel is worked in chunks:
 * loadChunk copies inputs and forms reciprocals, F2 is evaluated, quotients become terms and then
 * outputs, and inputs too close together are recomputed by other formulas. Two shapers can share
 * the chunk loaded in the first while they keep separate states. initLookupTable frees the
 * previous table, so it must not overlap with a processing call.
 */
#include "vedra/saturation/ADAAWaveshapers.h"

#include <type_traits>

#include "vedra/util/DoubleLanes.h"

namespace vedra
{
void ADAAWaveshapers::prepare (double sampleRate, int, int)
{
    // A factor that falls to 1/e in 0.1 s when applied once per sample: at 48000 Hz that is 4800
    // samples and a value near 0.99979.
    envelopeDecay = std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void ADAAWaveshapers::reset()
{
    // getF1 (0.0) is the quotient term of two equal zero inputs, so the history stands for
    // silence; the false flags make the next chunk compute F2 of x1 afresh.
    for (auto& s : state)
        s = { 0.0, 0.0, getF1 (0.0), linearThreshold, 0.0, false, false };
}

void ADAAWaveshapers::initLookupTable (int tableType, int numPoints, float minX, float maxX)
{
    if (tableType < 0 || tableType > 3 || numPoints <= 1 || ! (minX < maxX))
        return;

    // Stays false if build fails, and processSamplesADAA2LUT then uses the direct functions.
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
        // 1001 points on -1 to 1 give 2.5 * 0.002 = 0.005; with 9 points the product is 0.625 and
        // the cap of 0.05 applies.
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
    // F2 of the last input came from the other set of functions.
    for (auto& s : state)
        s.f2OfX1Valid = false;
}

void ADAAWaveshapers::processSamplesADAA2LUT (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! tableEnabled)
    {
        processSamplesADAA2Direct (block, linearThreshold);
        return;
    }
    // A linearThreshold of 0 turns the floor off as well; 0.01 with a floor of 0.05 gives 0.05.
    const double threshold = linearThreshold > 0.0 ? juce::jmax (bypassFloor, linearThreshold) : 0.0;
    processADAA2 (block, *table, epsilonTable, threshold);
}

// Leaves the result of first in firstOut and that of second in block, so firstOut needs at least
// the channels and samples of block and must not overlap it.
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
    for (size_t ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        float* firstSamples = firstOut.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            first.loadChunk (samples + start, n, first.state[ch], first.epsilonTable);
            first.shapeChunk (first, firstSamples + start, n, first.state[ch], *first.table, first.epsilonTable);
            // Reads the inputs, reciprocals and near groups that loadChunk left in first; samples
            // may be overwritten now because they were copied to chunkX.
            second.shapeChunk (first, samples + start, n, second.state[ch], *second.table, second.epsilonTable);
        }
    }
}

// Returns false with the block and both states untouched when the pass cannot be shared, so the
// caller has to run the shapers separately.
bool ADAAWaveshapers::processMixADAA2LUT (ADAAWaveshapers& first, double firstWeight, ADAAWaveshapers& second, double secondWeight,
                                          juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), first.state.size());
    if (! canSharePass (first, second, numChannels))
        return false;

    const size_t numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < numChannels && numSamples > 0; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            first.loadChunk (samples + start, n, first.state[ch], first.epsilonTable);
            shapeMixChunk (first, firstWeight, second, secondWeight, samples + start, n, ch);
        }
    }
    return true;
}

// Uses the layout x[0] = x2, x[1] = x1, x[i + 2] = input i; f2a[i] and f2b[i] belong to x[i + 1],
// and term[i + 1] to the step from x[i + 1] to x[i + 2]. The order matters: F2, terms, near terms,
// outputs, near outputs, then the states.
void ADAAWaveshapers::shapeMixChunk (ADAAWaveshapers& first, double firstWeight, ADAAWaveshapers& second, double secondWeight,
                                     float* samples, size_t n, size_t channel) noexcept
{
    // Each shape keeps its own F2 values and states, so that every term is the one its own pass forms and
    // only the mixed terms are divided: the result is as well conditioned as the two outputs mixed.
    const auto mix = [firstWeight, secondWeight] (double a, double b) { return firstWeight * a + secondWeight * b; };
    const auto& firstTable = *first.table;
    const auto& secondTable = *second.table;
    ChannelState& a = first.state[channel];
    ChannelState& b = second.state[channel];
    const double epsilon = first.epsilonTable;
    const double* x = first.chunkX.data();
    double* f2a = first.chunkF2.data();
    double* f2b = second.chunkF2.data();
    double* term = first.chunkTerm.data();

    f2a[0] = a.f2OfX1Valid ? a.f2OfX1 : firstTable.getF2 (x[1]);
    f2b[0] = b.f2OfX1Valid ? b.f2OfX1 : secondTable.getF2 (x[1]);
    term[0] = mix (a.previousTerm, b.previousTerm);
    ADAAIntegratedLookupTable<double>::getF2 (firstTable, secondTable, x + 2, f2a + 1, f2b + 1, n);

    mixedQuotientTerms (f2a, firstWeight, f2b, secondWeight, first.chunkInverseStep.data(), term + 1, n);
    // Must run before quotientOutputs, which reads these terms. A near step divides a tiny
    // difference by a tiny number, or 0 by 0; the limit is F1 at the midpoint. The test is
    // repeated because a flagged group can also hold inputs that are not near.
    forEachInNearGroups (first, n, [&] (size_t i)
    {
        if (std::abs (x[i + 2] - x[i + 1]) < epsilon)
        {
            const double mean = 0.5 * (x[i + 2] + x[i + 1]);
            term[i + 1] = mix (firstTable.getF1 (mean), secondTable.getF1 (mean));
        }
    });

    quotientOutputs (term, first.chunkInverseSpan.data(), samples, n);
    // x[i + 2] can be close to x[i] while x[i + 1] is far away, as in 0.2, 0.9, 0.2, so this case
    // is tested apart from the steps; f2a[i] is F2 of the middle input.
    forEachInNearGroups (first, n, [&] (size_t i)
    {
        if (std::abs (x[i + 2] - x[i]) < epsilon)
            samples[i] = static_cast<float> (mix (expandAroundMean (firstTable, x[i], x[i + 1], x[i + 2], f2a[i], epsilon),
                                                  expandAroundMean (secondTable, x[i], x[i + 1], x[i + 2], f2b[i], epsilon)));
    });

    // term holds only the mix, so each state is advanced from its own F2 values and table, over
    // the inputs loaded in first.
    advance (a, first, f2a, n, firstTable, epsilon);
    advance (b, first, f2b, n, secondTable, epsilon);
}

bool ADAAWaveshapers::canSharePass (const ADAAWaveshapers& first, const ADAAWaveshapers& second, size_t numChannels) noexcept
{
    // The near groups are found with first's epsilon and the inputs are loaded behind first's
    // history, so second must have the same epsilon and exactly the same last two inputs.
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
            double* inverseStep = shaper.chunkInverseStep.data();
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
                    // The bits match i / groupSize in the loop for the remainder only if groupSize
                    // is a multiple of numLanes.
                    for (const size_t end = juce::jmin (lanesEnd, i + groupSize); i < end; i += numLanes)
                    {
                        Vector now;
                        lanes::loadFloats (now, samples + i);
                        lanes::store (x + i + 2, now);
                        Vector previous, twoBefore;
                        // With 4 lanes, before starts as x1, x1, x2, x1; for inputs a, b, c, d the
                        // windows give x1, a, b, c and x2, x1, a, b.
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
                // No test is needed before dividing: a zero step gives infinity but, with epsilon
                // above 0, also flags its group, so the quotient is replaced later.
                inverseStep[i] = 1.0 / step;
                inverseSpan[i] = 2.0 / span;
                if (std::abs (step) < epsilon || std::abs (span) < epsilon)
                    nearGroups |= 1u << (i / groupSize);
            }
            return nearGroups;
        }
    };

    struct MixedQuotientTerms
    {
        template <size_t numLanes>
        static void run (const double* first, double firstWeight, const double* second, double secondWeight, const double* inverseStep,
                         double* term, size_t n) noexcept
        {
            size_t i = 0;
#if VEDRA_DOUBLE_LANES
            if constexpr (numLanes > 1)
            {
                Doubles<numLanes> w1, w2;
                lanes::fill (w1, firstWeight);
                lanes::fill (w2, secondWeight);
                for (; i + numLanes <= n; i += numLanes)
                {
                    Doubles<numLanes> r, nextA, nowA, nextB, nowB;
                    lanes::load (r, inverseStep + i);
                    lanes::load (nextA, first + i + 1);
                    lanes::load (nowA, first + i);
                    lanes::load (nextB, second + i + 1);
                    lanes::load (nowB, second + i);
                    lanes::store (term + i, w1 * ((nextA - nowA) * r) + w2 * ((nextB - nowB) * r));
                }
            }
#endif
            for (; i < n; ++i)
                term[i] = firstWeight * ((first[i + 1] - first[i]) * inverseStep[i]) + secondWeight * ((second[i + 1] - second[i]) * inverseStep[i]);
        }
    };

    /** out[i] = (values[i + 1] - values[i]) * inverse[i], kept in double or rounded to float. */
    struct Quotients
    {
        // values holds n + 1 entries for n results. Terms stay in double because they are
        // subtracted once more; only the outputs are rounded to float.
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

// The loaded chunk stays in this object's arrays until the next call overwrites it, so shaping has
// to come before another load. The state is only read here.
void ADAAWaveshapers::loadChunk (const float* samples, size_t n, const ChannelState& s, double epsilon) noexcept
{
    chunkX[0] = s.x2;
    chunkX[1] = s.x1;
    nearGroups = lanes::run<Kernels::LoadChunk> (*this, samples, n, epsilon);
}

void ADAAWaveshapers::quotientTerms (const double* f2, const double* inverseStep, double* term, size_t n) noexcept
{
    lanes::run<Kernels::Quotients> (f2, inverseStep, term, n);
}

void ADAAWaveshapers::mixedQuotientTerms (const double* first, double firstWeight, const double* second, double secondWeight,
                                          const double* inverseStep, double* term, size_t n) noexcept
{
    lanes::run<Kernels::MixedQuotientTerms> (first, firstWeight, second, secondWeight, inverseStep, term, n);
}

// term starts with the one carried over from the last chunk. For the hard clipper and inputs 0, 1,
// 2 the terms are 1/6 and 7/6 - 1/6 = 1, the inverse span is 2 / 2 = 1, and the output is 5/6.
void ADAAWaveshapers::quotientOutputs (const double* term, const double* inverseSpan, float* out, size_t n) noexcept
{
    lanes::run<Kernels::Quotients> (term, inverseSpan, out, n);
}
} // namespace vedra
