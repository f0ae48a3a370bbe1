/*
 * Shapes audio by second-order antiderivative anti-aliasing, read from a lookup table once one is
 * built and computed from the shape's own functions otherwise. With a table, blocks run in chunks
 * while the linear bypass is off and sample by sample while it is on. Both routes continue from
 * the last two inputs kept per channel. The quotient kernels serve the analytic route: F2 values
 * become first-order terms, and those terms become outputs.
 */
#include "vedra/saturation/ADAAWaveshapers.h"

#include <type_traits>

#include "vedra/util/Simd.h"

namespace vedra
{
void ADAAWaveshapers::prepare (double sampleRate, int, int)
{
    // At 48 kHz this is exp(-1 / 4800), so in silence the envelope falls to about 37 % in 4800
    // samples.
    envelopeDecay = std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void ADAAWaveshapers::reset()
{
    // An envelope at the threshold lies above the 0.8 of it that enters the linear region, so a
    // channel starts in the shaper.
    for (auto& s : state)
        s = { 0.0, 0.0, getF1 (0.0), linearThreshold, 0.0, false, false };
}

void ADAAWaveshapers::initLookupTable (int tableType, int numPoints, float minX, float maxX)
{
    if (tableType < 0 || tableType > 3 || numPoints <= 1 || ! (minX < maxX))
        return;

    // If the build fails this stays false and processing uses the analytic functions, though an
    // earlier table object is kept.
    tableEnabled = false;
    const double step = (static_cast<double> (maxX) - minX) / (numPoints - 1);
    bypassFloor = 0.0;
    if (tableType == 0)
    {
        bypassFloor = 2.0 * step;
    }
    else if (tableType == 1)
    {
        // 2001 points over -10 to 10 give a step of 0.01 and a floor of 0.025; the cap takes over
        // above a step of 0.02.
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
    // The floor only raises a bypass that is on: with a floor of 0.025, a threshold of 0.001
    // becomes 0.025, but 0 stays off.
    const double threshold = linearThreshold > 0.0 ? juce::jmax (bypassFloor, linearThreshold) : 0.0;
    processADAA2 (block, *table, threshold);
}

void ADAAWaveshapers::processTableChunk (float* samples, size_t n, size_t channel) noexcept
{
    const ChannelState& s = state[channel];
    chunk.load (s.x2, s.x1, samples, n);
    double* out = chunkTerm.data();
    table->getADAA2 (chunk.getInputs(), chunk.getInverseSteps(), chunk.getInverseSpans(), out, n);
    advanceTablePast (chunk, channel);
    for (size_t i = 0; i < n; ++i)
        samples[i] = static_cast<float> (out[i]);
}

void ADAAWaveshapers::advanceTablePast (const ADAAInputChunk& loaded, size_t channel) noexcept
{
    jassert (channel < maxChannels && readsTableWithoutBypass());
    ChannelState& s = state[channel];
    const size_t n = loaded.size();
    // The two history values precede the inputs, so these indices hold even for n = 1, where x2
    // becomes the old x1.
    s.x2 = loaded.getInputs()[n];
    s.x1 = loaded.getInputs()[n + 1];
    // The cached F2 belongs to an older input now. The stale previousTerm is harmless, as
    // initLookupTable rebuilds it before the analytic pass can return.
    s.f2OfX1Valid = false;
}

struct ADAAWaveshapers::Kernels
{
    /** out[i] = (values[i + 1] - values[i]) * inverse[i], kept in double or rounded to float. */
    struct Quotients
    {
        using Lane = double;

        // Reads values[n], so values needs n + 1 entries. With four lanes and n = 10, two vector
        // steps cover 0 to 7 and the scalar loop does 8 and 9.
        template <typename V, typename Out>
        static void run (const double* values, const double* inverse, Out* out, size_t n) noexcept
        {
            constexpr size_t numLanes = sizeof (V) / sizeof (double);
            size_t i = 0;
            for (; i + numLanes <= n; i += numLanes)
                quotient<V> (values + i, inverse + i, out + i);
            for (; i < n; ++i)
                quotient<double> (values + i, inverse + i, out + i);
        }

        template <typename T, typename Out>
        static VEDRA_SIMD_INLINE void quotient (const double* values, const double* inverse, Out* out) noexcept
        {
            T next, now, r;
            simd::load (values + 1, next);
            simd::load (values, now);
            simd::load (inverse, r);
            if constexpr (std::is_same_v<Out, float>)
                simd::storeNarrowed (out, (next - now) * r);
            else
                simd::store (out, (next - now) * r);
        }
    };
};

void ADAAWaveshapers::quotientTerms (const double* f2, const double* inverseStep, double* term, size_t n) noexcept
{
    simd::dispatch<Kernels::Quotients> (f2, inverseStep, term, n);
}

// The factor 2 of the second difference is already in inverseSpan. For the identity and inputs 0,
// 1, 2 the terms are 1/6 and 7/6, giving (7/6 - 1/6) * 2/2 = 1.
void ADAAWaveshapers::quotientOutputs (const double* term, const double* inverseSpan, float* out, size_t n) noexcept
{
    simd::dispatch<Kernels::Quotients> (term, inverseSpan, out, n);
}
} // namespace vedra
