/*
 * Compares the FFT engines with a slow double-precision DFT, with JUCE's own FFT and with each
 * other's place in the registry. The parameterised suite runs each registered engine at orders 1
 * to 15: a seeded random signal goes through the complex and real transforms, and an error meter
 * relates the worst deviation to the size of the exact result. The remaining tests compare all
 * engines with JUCE bin by bin and check the order in which the registry offers them. Forward
 * transforms are unscaled and inverse ones divide by N, so the checks multiply by N before
 * comparing.
 */
#include <gtest/gtest.h>
#include "vedra/fft/FFT.h"
#include <cmath>
#include <complex>
#include <random>

namespace
{
using Complex = vedra::FFT::Complex;
using Exact = std::complex<double>;

/** Bins (or samples) a naive transform is checked at: all of them for small orders, an even spread
    with both ends and the Nyquist bin for large ones, where a full naive DFT would take minutes. */
std::vector<int> indicesToCheck (int size)
{
    std::vector<int> indices;
    // Up to 2048 the step is 1. A size of 32768 gives a step of 128, so 256 indices instead of
    // 32768.
    const int step = size <= 2048 ? 1 : size / 256;
    for (int k = 0; k < size; k += step)
        indices.push_back (k);
    // A step above 1 visits even indices alone, so this adds odd ones next to the ends and the
    // middle. The guard drops what does not exist at tiny sizes: for size 2 just index 1 remains.
    // Indices already listed are repeated, which leaves the worst error unchanged.
    for (int k : { 1, size / 2 - 1, size / 2, size / 2 + 1, size - 1 })
        if (k > 0 && k < size)
            indices.push_back (k);
    return indices;
}

/** sum x[n] e^(sign j 2pi kn/N) in double precision with an exact angle reduction. */
Exact naiveBin (const std::vector<Exact>& x, int k, double sign)
{
    const auto n = x.size();
    Exact sum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // The product is reduced in integers before it becomes an angle, so large indices lose no
        // precision. For N = 32768 and i = k = 32767 the product is 1073676289, which leaves 1, a
        // phase of 1 / 32768 of a turn.
        const auto phase = (double) ((i * (size_t) k) % n) / (double) n;
        sum += x[i] * std::polar (1.0, sign * 2.0 * juce::MathConstants<double>::pi * phase);
    }
    return sum;
}

std::vector<Exact> randomSignal (int size, unsigned seed)
{
    std::mt19937 rng (seed);
    // Drawn as float though stored as double, so casting back to float for the engine is exact and
    // both transforms see the same input.
    std::uniform_real_distribution<float> d (-1.f, 1.f);
    std::vector<Exact> x ((size_t) size);
    for (auto& v : x)
        v = { d (rng), d (rng) };
    return x;
}

/** Worst error over the checked indices relative to the RMS of the exact result. */
struct ErrorMeter
{
    // The error is divided by the RMS over the checked bins and not by the bin itself, which may
    // be close to zero. The tiny constant and the minimum count of 1 keep an empty or all-zero
    // result from dividing by zero.
    double worst = 0, sumSquares = 0;
    int count = 0;
    void add (Exact measured, Exact exact)
    {
        worst = std::max (worst, std::abs (measured - exact));
        sumSquares += std::norm (exact);
        ++count;
    }
    double relative() const { return worst / std::sqrt (sumSquares / std::max (1, count) + 1e-300); }
};

// Single precision: rounding grows with log2 N; 3e-7 per stage is several times the typical error.
double tolerance (int order) { return 3e-7 * (order + 2); }

// The engine belongs to the registry; a case merely points to it.
struct EngineCase
{
    const vedra::FFT::Engine* engine;
    int order;
};

// GoogleTest finds this by argument lookup and prints it for a failing case in place of raw bytes.
void PrintTo (const EngineCase& c, std::ostream* os) { *os << c.engine->getName() << ", order " << c.order; }

class FFTEngine : public testing::TestWithParam<EngineCase>
{
};

TEST_P (FFTEngine, MatchesNaiveDftForwardAndInverseComplexAndReal)
{
    const auto [engine, order] = GetParam();
    const vedra::FFT fft (order, *engine);
    const int n = fft.getSize();
    const auto x = randomSignal (n, 1234u + (unsigned) order);
    const auto indices = indicesToCheck (n);

    std::vector<Complex> in ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = Complex ((float) x[(size_t) i].real(), (float) x[(size_t) i].imag());

    { // complex forward, out of place
        fft.perform (in.data(), out.data(), false);
        ErrorMeter e;
        for (int k : indices)
            e.add (Exact (out[(size_t) k]), naiveBin (x, k, -1.0));
        EXPECT_LT (e.relative(), tolerance (order)) << "complex forward, N = " << n;
    }
    { // complex inverse, in place, scaled by 1/N
        // Copies the input again, so the forward transform above must have left it unchanged.
        // Passing the same pointer twice covers the in-place path.
        auto data = in;
        fft.perform (data.data(), data.data(), true);
        ErrorMeter e;
        for (int k : indices)
            e.add (Exact (data[(size_t) k]) * (double) n, naiveBin (x, k, 1.0));
        EXPECT_LT (e.relative(), tolerance (order)) << "complex inverse, N = " << n;
    }

    std::vector<Exact> real ((size_t) n);
    // Twice N floats: the real input fills the first half and the transform overwrites the whole
    // with N interleaved complex bins.
    std::vector<float> data (2 * (size_t) n);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = (float) (real[(size_t) i] = x[(size_t) i].real()).real();

    { // real forward: the full layout, mirrored half included
        fft.performRealOnlyForwardTransform (data.data());
        ErrorMeter e;
        for (int k : indices)
            e.add ({ data[2 * (size_t) k], data[2 * (size_t) k + 1] }, naiveBin (real, k, -1.0));
        EXPECT_LT (e.relative(), tolerance (order)) << "real forward, N = " << n;
        EXPECT_EQ (data[1], 0.f) << "imaginary part of bin 0";
        // Bin k has its imaginary part at 2k + 1, so bin N/2 has it at N + 1: index 9 for N = 8.
        if (n > 1)
            EXPECT_EQ (data[(size_t) n + 1], 0.f) << "imaginary part of bin N/2";
    }
    { // real inverse of that spectrum returns the input
        // Works on the spectrum the block above left in data, so the two blocks must stay in this
        // order.
        fft.performRealOnlyInverseTransform (data.data());
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (data[(size_t) i] - real[(size_t) i].real()));
        EXPECT_LT (worst, tolerance (order)) << "real round trip, N = " << n;
    }
    { // real inverse of a Hermitian spectrum given only by its non-negative bins
        std::vector<Exact> spectrum ((size_t) n);
        std::fill (data.begin(), data.end(), 0.f);
        for (int k = 0; k <= n / 2; ++k)
        {
            Exact bin = x[(size_t) k];
            // A real signal has purely real bins at 0 and N/2, since each is its own mirror image.
            if (k == 0 || 2 * k == n)
                bin = bin.real();
            spectrum[(size_t) k] = bin;
            // The reference gets the mirrored half as well: for N = 8, bin 3 is conjugated into
            // bin 5. The modulo sends bin 0 back to itself instead of past the end.
            spectrum[(size_t) ((n - k) % n)] = std::conj (bin);
            // Bins above N/2 stay zero in data, so an engine that read them instead of deriving
            // them would fail.
            data[2 * (size_t) k] = (float) bin.real();
            data[2 * (size_t) k + 1] = (float) bin.imag();
        }
        fft.performRealOnlyInverseTransform (data.data());
        ErrorMeter e;
        for (int i : indices)
            e.add (data[(size_t) i] * (double) n, naiveBin (spectrum, i, 1.0));
        EXPECT_LT (e.relative(), tolerance (order)) << "real inverse, N = " << n;
        // The result is N real samples, and the transform has to zero the other N floats of the
        // buffer.
        for (int i = n; i < 2 * n; ++i)
            ASSERT_EQ (data[(size_t) i], 0.f) << "second half not cleared at " << i;
    }
}

std::vector<EngineCase> allEnginesAndOrders()
{
    std::vector<EngineCase> cases;
    for (auto* engine : vedra::FFT::Engine::getEngines())
        for (int order = 1; order <= 15; ++order)
            cases.push_back ({ engine, order });
    return cases;
}

std::string caseName (const testing::TestParamInfo<EngineCase>& info)
{
    std::string name = info.param.engine->getName();
    // GoogleTest accepts letters, digits and underscores in a test name, so "Ooura split-radix" at
    // order 10 becomes "Oourasplitradix_order10". The cast matters because isalnum is undefined
    // for negative char values.
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }), name.end());
    return name + "_order" + std::to_string (info.param.order);
}

INSTANTIATE_TEST_SUITE_P (AllEngines, FFTEngine, testing::ValuesIn (allEnginesAndOrders()), caseName);

TEST (FFT, EveryEngineGivesJuceBinsForTheSameInput)
{
    for (int order : { 1, 2, 5, 10, 13 })
    {
        const juce::dsp::FFT reference (order);
        const int n = reference.getSize();
        const auto x = randomSignal (n, 99u);

        std::vector<Complex> in ((size_t) n), expected ((size_t) n), out ((size_t) n);
        std::vector<float> realExpected (2 * (size_t) n), realOut (2 * (size_t) n);
        for (int i = 0; i < n; ++i)
        {
            in[(size_t) i] = Complex ((float) x[(size_t) i].real(), (float) x[(size_t) i].imag());
            realExpected[(size_t) i] = (float) x[(size_t) i].real();
        }
        reference.perform (in.data(), expected.data(), false);
        // Must be copied before the next line, which overwrites the input with JUCE's spectrum.
        // Each engine then starts from this copy.
        const auto realInput = realExpected;
        reference.performRealOnlyForwardTransform (realExpected.data());

        for (auto* engine : vedra::FFT::Engine::getEngines())
        {
            const vedra::FFT fft (order, *engine);
            fft.perform (in.data(), out.data(), false);
            realOut = realInput;
            fft.performRealOnlyForwardTransform (realOut.data());

            // An absolute limit, so it has to grow with the bins, whose size rises with the square
            // root of N for noise. At order 10 it is 3.6e-6 * 32, about 1.2e-4.
            const float limit = (float) (tolerance (order) * std::sqrt ((double) n));
            for (int k = 0; k < n; ++k)
            {
                ASSERT_NEAR (out[(size_t) k].real(), expected[(size_t) k].real(), limit) << engine->getName() << " bin " << k;
                ASSERT_NEAR (out[(size_t) k].imag(), expected[(size_t) k].imag(), limit) << engine->getName() << " bin " << k;
                ASSERT_NEAR (realOut[2 * (size_t) k], realExpected[2 * (size_t) k], limit) << engine->getName() << " real bin " << k;
                ASSERT_NEAR (realOut[2 * (size_t) k + 1], realExpected[2 * (size_t) k + 1], limit)
                    << engine->getName() << " real bin " << k << " (sign of the imaginary part)";
            }
        }
    }
}

TEST (FFT, RegistryIsSortedByPriorityAndPicksTheBestEngine)
{
    const auto& engines = vedra::FFT::Engine::getEngines();
    // Fatal, because front and back are read below.
    ASSERT_GE (engines.size(), 2u);
    // Equal priorities may stand next to each other; just a rise is an error.
    for (size_t i = 1; i < engines.size(); ++i)
        EXPECT_GE (engines[i - 1]->getPriority(), engines[i]->getPriority());
    EXPECT_EQ (engines.back()->getPriority(), -1) << "the fallback comes last";
    EXPECT_STREQ (vedra::FFT (10).getEngineName(), engines.front()->getName());
#if ! (JUCE_MAC || JUCE_IOS)
    EXPECT_STREQ (vedra::FFT (10).getEngineName(), "Ooura split-radix");
#endif
}
} // namespace
