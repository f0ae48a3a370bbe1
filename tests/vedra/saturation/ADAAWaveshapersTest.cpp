#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "support/SingleBinDft.h"
#include "support/TestSignals.h"
#include "vedra/saturation/ADAAAtan.h"
#include "vedra/saturation/ADAAHardClipper.h"
#include "vedra/saturation/ADAAInputChunk.h"
#include "vedra/saturation/ADAAWaveshaperPair.h"
#include "vedra/util/DryWetMixer.h"
#include "vedra/util/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** The shapers as the effect builds them: type-2 tables of 10001 points. */
std::unique_ptr<vedra::ADAAWaveshapers> makeShaper (bool atan, bool withTable, double sampleRate = 192000.0)
{
    std::unique_ptr<vedra::ADAAWaveshapers> shaper;
    if (atan)
        shaper = std::make_unique<vedra::ADAAAtan>();
    else
        shaper = std::make_unique<vedra::ADAAHardClipper>();
    if (withTable)
        shaper->initLookupTable (2, 10001, atan ? -40.0f : -2.0f, atan ? 40.0f : 2.0f);
    shaper->prepare (sampleRate, 512, 2);
    return shaper;
}

void process (vedra::ADAAWaveshapers& shaper, std::vector<float>& mono)
{
    float* channels[] = { mono.data() };
    shaper.processSamplesADAA2LUT (juce::dsp::AudioBlock<float> (channels, 1, mono.size()));
}

/** Strongest non-harmonic component up to 20 kHz, in dB relative to the fundamental. The signal holds a whole
    number of cycles of every harmonic and alias (10 Hz grid), so no window is needed. */
double strongestAliasDb (const float* signal, int n, double fundamentalHz, double rate)
{
    const double fundamental = plumora::test::singleBinAmplitude (signal, n, fundamentalHz, rate);
    double strongest = 0.0;
    for (int bin = 1; bin <= 2000; ++bin)
    {
        const double hz = bin * 10.0;
        if (std::fmod (hz, fundamentalHz) != 0.0)
            strongest = std::max (strongest, plumora::test::singleBinAmplitude (signal, n, hz, rate));
    }
    return 20.0 * std::log10 (strongest / fundamental);
}
} // namespace

// A 5 kHz sine at 4x of 48 kHz, 20 dB into each shape: the table-driven ADAA2 must push the strongest alias
// below 20 kHz well under that of the same shape applied sample by sample.
TEST (ADAAWaveshapers, RemoveAliasingAgainstTheNaiveShape)
{
    constexpr double rate = 192000.0, hz = 5000.0, amplitude = 10.0;
    constexpr int warmUp = 1000, n = 19200;
    for (const bool atan : { false, true })
    {
        std::vector<float> input (warmUp + n);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<float> (amplitude * std::sin (twoPi * hz * static_cast<double> (i) / rate));

        auto shaper = makeShaper (atan, true, rate);
        std::vector<float> adaa (input), naive (input);
        {
            plumora::test::AllocationCounter counter;
            process (*shaper, adaa);
            EXPECT_EQ (counter.getCount(), 0) << "heap allocations while shaping";
        }
        for (auto& x : naive)
            x = static_cast<float> (shaper->getWaveshaper (x));

        const double naiveDb = strongestAliasDb (naive.data() + warmUp, n, hz, rate);
        const double adaaDb = strongestAliasDb (adaa.data() + warmUp, n, hz, rate);
        const char* name = atan ? "arctangent" : "hard clipper";
        std::printf ("[ figure   ] %s: strongest alias %.1f dB (naive) -> %.1f dB (ADAA2 table), drop %.1f dB\n", name, naiveDb,
                     adaaDb, naiveDb - adaaDb);
        ::testing::Test::RecordProperty (std::string (atan ? "atanAliasDropDb" : "hardClipAliasDropDb"),
                                         std::to_string (naiveDb - adaaDb));
        EXPECT_GT (naiveDb - adaaDb, 15.0) << name << ": naive " << naiveDb << " dB, ADAA2 " << adaaDb << " dB";
    }
}

// Held inputs take the ill-conditioned branches; after two samples of history the output is f(x) itself.
TEST (ADAAWaveshapers, ConstantInputReturnsTheShape)
{
    struct Case { const char* what; bool atan; int tableType; double tolerance; };
    const Case cases[] = {
        { "hard clipper, analytic", false, -1, 1.0e-6 }, { "hard clipper, type-2 table", false, 2, 1.0e-6 },
        { "arctangent, analytic", true, -1, 1.0e-6 },    { "arctangent, type-2 table", true, 2, 1.0e-6 },
        { "arctangent, type-1 table", true, 1, 1.0e-5 }, { "arctangent, type-3 table", true, 3, 1.0e-5 },
        { "arctangent, nearest table", true, 0, 5.0e-3 },
    };
    for (const auto& c : cases)
    {
        for (const float level : { -50.0f, -3.0f, -0.5f, 0.0f, 0.7f, 1.5f, 30.0f })
        {
            auto shaper = makeShaper (c.atan, false);
            if (c.tableType >= 0)
                shaper->initLookupTable (c.tableType, 10001, c.atan ? -40.0f : -2.0f, c.atan ? 40.0f : 2.0f);
            std::vector<float> held (6, level);
            process (*shaper, held);
            // Beyond the arctangent's table the shape is held at its end value by design.
            const double inRange = c.tableType >= 0 && c.atan ? juce::jlimit (-40.0, 40.0, static_cast<double> (level)) : level;
            EXPECT_NEAR (held.back(), shaper->getWaveshaper (inRange), c.tolerance) << c.what << ", input " << level;
        }
    }
}

// The table's antiderivatives against the closed forms, inside the range and (hard clipper) beyond it, where the
// continuation must follow the end slope.
TEST (ADAAWaveshapers, TableMatchesTheAnalyticAntiderivatives)
{
    struct Case { const char* what; bool atan; double from, to, fTolerance, f1Tolerance, f2Tolerance; };
    // The clipper's kinks cost the cubic about h^2 / 12 of F1 (h = 0.0004); F2 carries that along x.
    const Case cases[] = {
        { "hard clipper over -2..2 and beyond", false, -6.0, 6.0, 1.0e-4, 2.0e-8, 1.0e-7 },
        { "arctangent over -40..40", true, -40.0, 40.0, 1.0e-9, 1.0e-9, 1.0e-8 },
    };
    for (const auto& c : cases)
    {
        auto shaper = makeShaper (c.atan, true);
        const auto* table = shaper->getLookupTable();
        ASSERT_TRUE (table != nullptr && table->isBuilt()) << c.what;
        double worst[3] = {};
        for (int i = 0; i <= 100000; ++i)
        {
            const double x = c.from + (c.to - c.from) * (i + 0.5) / 100001.0;
            worst[0] = std::max (worst[0], std::abs (table->getWaveshaper (x) - shaper->getWaveshaper (x)));
            worst[1] = std::max (worst[1], std::abs (table->getF1 (x) - shaper->getF1 (x)));
            worst[2] = std::max (worst[2], std::abs (table->getF2 (x) - shaper->getF2 (x)));
        }
        EXPECT_LT (worst[0], c.fTolerance) << c.what << ": worst error of f";
        EXPECT_LT (worst[1], c.f1Tolerance) << c.what << ": worst error of F1";
        EXPECT_LT (worst[2], c.f2Tolerance) << c.what << ": worst error of F2";
    }
}

namespace
{
/** The exact ADAA2 output of a table's shape f for inputs a, b, c: the mean of f under the triangle with corners at
    the sorted inputs (area 1), as the second divided difference of F2 is. Gauss-Legendre on each cubic piece of f
    (exact for it), so the reference shares no arithmetic with the shaper's divided differences. */
double meanUnderTriangle (const vedra::ADAAIntegratedLookupTable<double>& table, double minX, double maxX, double a, double b, double c)
{
    double v[3] = { a, b, c };
    std::sort (v, v + 3);
    const double lo = v[0], mid = v[1], hi = v[2];
    if (hi == lo)
        return table.getWaveshaper (mid);
    static const double node[] = { -0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526 };
    static const double weight[] = { 0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538 };
    const double step = table.getStep();
    const auto integrate = [&] (double from, double to, auto&& density)
    {
        double sum = 0.0;
        double p = from;
        while (p < to)
        {
            // Up to the next grid point (or range end) above p.
            double q = to;
            if (p >= minX && p < maxX)
                q = std::min (to, minX + (std::floor ((p - minX) / step) + 1.0) * step);
            else if (p < minX)
                q = std::min (to, minX);
            if (! (q > p))
                q = std::nextafter (p, to);
            for (int g = 0; g < 4; ++g)
            {
                const double t = 0.5 * (p + q) + 0.5 * (q - p) * node[g];
                sum += 0.5 * (q - p) * weight[g] * table.getWaveshaper (t) * density (t);
            }
            p = q;
        }
        return sum;
    };
    double sum = 0.0;
    if (mid > lo)
        sum += integrate (lo, mid, [&] (double t) { return 2.0 * (t - lo) / ((hi - lo) * (mid - lo)); });
    if (hi > mid)
        sum += integrate (mid, hi, [&] (double t) { return 2.0 * (hi - t) / ((hi - lo) * (hi - mid)); });
    return sum;
}
} // namespace

// Through its table, ADAA2 gives the exact output of the table's shape up to float rounding at every level and every
// spacing of the inputs: quiet sines, whose steps are tiny against the cells, music far into the shapes and beyond
// the tables, inputs that repeat, return or sit on the grid. (A division of differences of tabulated antiderivatives
// by small input steps, or a switch to an approximation below a fixed step, fails this by orders of magnitude.)
TEST (ADAAWaveshapers, TableOutputIsTheExactMeanOfTheShapeAtAnyLevel)
{
    constexpr double rate = 384000.0;
    std::vector<std::pair<const char*, std::vector<float>>> signals;
    const auto sine = [] (double hz, double db, int n)
    {
        std::vector<float> x (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t> (i)] = static_cast<float> (std::pow (10.0, db / 20.0) * std::sin (twoPi * hz * i / rate + 0.3));
        return x;
    };
    signals.push_back ({ "100 Hz at -90 dBFS", sine (100.0, -90.0, 8000) });
    signals.push_back ({ "997 Hz at -60 dBFS", sine (997.0, -60.0, 8000) });
    signals.push_back ({ "15 kHz at -40 dBFS", sine (15000.0, -40.0, 4000) });
    for (const float gain : { 1.0f, 12.0f, 100.0f })
    {
        const auto music = plumora::test::TestSignals::musicLike (rate, 12000, 1, 5);
        std::vector<float> x (music.getReadPointer (0), music.getReadPointer (0) + music.getNumSamples());
        for (auto& v : x)
            v *= gain;
        signals.push_back ({ gain == 1.0f ? "music" : gain == 12.0f ? "music +22 dB" : "music +40 dB", x });
    }
    // Held values, a value returning after one sample, grid points and the range ends, and neighbours of them.
    std::vector<float> edges;
    for (const float v : { 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.6f, 0.5f, 0.6f, 1.0f, 1.0004f, 1.0f, 2.0f, 2.0f, 2.0001f, 1.9999f, 40.0f, 39.99f, 40.01f })
        edges.push_back (v);
    for (int k = -5; k <= 5; ++k)
        for (const float d : { 0.0f, 1.0e-7f, -1.0e-7f })
            edges.push_back (static_cast<float> (0.0004 * k) + d);
    for (const float v : { 3.0e-5f, 3.0000002e-5f, 3.0e-5f, -1.0e-9f, 1.0e-9f, -1.0e-9f })
        edges.push_back (v);
    signals.push_back ({ "held, returning and grid values", edges });

    for (const bool atan : { false, true })
    {
        const double range = atan ? 40.0 : 2.0;
        for (const auto& [what, input] : signals)
        {
            auto shaper = makeShaper (atan, true, rate);
            auto output = input;
            process (*shaper, output);
            double worst = 0.0;
            size_t worstAt = 0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                const double x2 = i >= 2 ? input[i - 2] : 0.0, x1 = i >= 1 ? input[i - 1] : 0.0;
                const double exact = meanUnderTriangle (*shaper->getLookupTable(), -range, range, x2, x1, input[i]);
                // Float rounding of the output; near 0, the rounding of the table's grid (below -280 dBFS).
                const double error = std::abs (output[i] - exact) / (std::abs (exact) * 1.2e-7 + range * 2.2e-16);
                if (error > worst)
                {
                    worst = error;
                    worstAt = i;
                }
            }
            EXPECT_LE (worst, 1.0) << (atan ? "arctangent, " : "hard clipper, ") << what << ": worst at sample " << worstAt << ", output "
                                   << output[worstAt] << ", input " << input[worstAt];
        }
    }
}

// A slow sine of amplitude 3 crosses the clipping knees and leaves the -2..2 table: ADAA2 is then the clamp of the
// input one sample earlier.
TEST (ADAAWaveshapers, SlowSignalThroughTheHardClipperIsClamped)
{
    constexpr double rate = 192000.0;
    auto shaper = makeShaper (false, true, rate);
    std::vector<float> signal (20000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float> (3.0 * std::sin (twoPi * 20.0 * static_cast<double> (i) / rate));
    const auto input = signal;
    process (*shaper, signal);
    double worst = 0.0;
    for (size_t i = 1; i < signal.size(); ++i)
        worst = std::max (worst, std::abs (signal[i] - juce::jlimit (-1.0, 1.0, static_cast<double> (input[i - 1]))));
    EXPECT_LT (worst, 1.0e-3) << "largest deviation from clamp(x[n-1])";
}

TEST (ADAAWaveshapers, InvalidTableArgumentsKeepThePreviousTable)
{
    vedra::ADAAAtan shaper;
    shaper.initLookupTable (2, 10001, -40.0f, 40.0f);
    const auto* table = shaper.getLookupTable();
    ASSERT_TRUE (shaper.isLookupTableEnabled());

    struct Case { const char* what; int type, points; float minX, maxX; };
    const Case invalid[] = { { "type above 3", 4, 1001, -1.0f, 1.0f }, { "negative type", -1, 1001, -1.0f, 1.0f },
                             { "one point", 2, 1, -1.0f, 1.0f },       { "no points", 2, 0, -1.0f, 1.0f },
                             { "empty range", 2, 1001, 1.0f, 1.0f },   { "reversed range", 2, 1001, 2.0f, -2.0f },
                             { "NaN bound", 2, 1001, std::nanf (""), 1.0f } };
    for (const auto& c : invalid)
    {
        shaper.initLookupTable (c.type, c.points, c.minX, c.maxX);
        EXPECT_TRUE (shaper.isLookupTableEnabled()) << c.what;
        EXPECT_EQ (shaper.getLookupTable(), table) << c.what;
        EXPECT_DOUBLE_EQ (shaper.getLookupTable()->getStep(), 0.008) << c.what;
    }

    shaper.initLookupTable (2, 101, -1.0f, 1.0f);
    EXPECT_NE (shaper.getLookupTable(), table) << "a valid request must replace the table";
    EXPECT_DOUBLE_EQ (shaper.getLookupTable()->getStep(), 0.02);
}

// Below the linear threshold a channel runs the ADAA2 of the identity, a three-sample average.
TEST (ADAAWaveshapers, QuietChannelsTakeTheLinearBypass)
{
    constexpr double rate = 48000.0;
    auto shaper = makeShaper (true, true, rate);
    shaper->setLinearThreshold (0.5);
    shaper->reset();

    std::vector<float> signal (12000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float> (0.1 * std::sin (twoPi * 440.0 * static_cast<double> (i) / rate));
    const auto input = signal;
    process (*shaper, signal);

    // The envelope starts at the threshold and decays over 100 ms; it is below 0.8 of it after ln(0.8) * -0.1 s.
    const size_t settled = static_cast<size_t> (0.1 * rate * -std::log (0.8)) + 2;
    for (size_t i = settled; i < signal.size(); ++i)
        ASSERT_NEAR (signal[i], (input[i] + input[i - 1] + input[i - 2]) / 3.0, 1.0e-7) << "sample " << i;
    double before = 0.0;
    for (size_t i = 2; i + 10 < settled; ++i)
        before = std::max (before, std::abs (signal[i] - (input[i] + input[i - 1] + input[i - 2]) / 3.0));
    EXPECT_GT (before, 1.0e-4)
        << "before the envelope has decayed the arctangent itself must act";
}

TEST (ADAAWaveshapers, TwoShapesInOnePassMatchEachOnItsOwn)
{
    // Stereo blocks longer than the shapers' chunks, with held values where neighbours coincide; the
    // second round starts from histories that differ, which the shared pass must not assume away.
    juce::Random random (6);
    for (const bool historiesDiffer : { false, true })
    {
        vedra::ADAAWaveshaperPair pair (makeShaper (false, true), makeShaper (true, true));
        auto *clipper = &pair.getFirst(), *atan = &pair.getSecond();
        auto clipperAlone = makeShaper (false, true), atanAlone = makeShaper (true, true);
        if (historiesDiffer)
        {
            std::vector<float> other { 0.3f, -0.7f };
            process (*clipper, other);
            other = { 0.3f, -0.7f };
            process (*clipperAlone, other);
        }

        juce::AudioBuffer<float> input (2, 700), clipped (2, 700);
        for (int block = 0; block < 3; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, (i / 50) % 4 == 3 ? 0.9f : 3.0f * (random.nextFloat() - 0.5f));
            juce::AudioBuffer<float> expectedClipped (input), expectedAtan (input);
            clipperAlone->processSamplesADAA2LUT (juce::dsp::AudioBlock<float> (expectedClipped));
            atanAlone->processSamplesADAA2LUT (juce::dsp::AudioBlock<float> (expectedAtan));
            pair.process (juce::dsp::AudioBlock<float> (input), juce::dsp::AudioBlock<float> (clipped));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    ASSERT_NEAR (clipped.getSample (ch, i), expectedClipped.getSample (ch, i), 1.0e-6)
                        << "hard clipper, channel " << ch << ", block " << block << ", sample " << i;
                    ASSERT_NEAR (input.getSample (ch, i), expectedAtan.getSample (ch, i), 1.0e-6)
                        << "arctangent, channel " << ch << ", block " << block << ", sample " << i;
                }
        }
    }
}

namespace
{
/** Loud signals at eight times the host rates, as the effect's shapers see them, with the cases that take the
    rare branches: held values (neighbours equal), a one-sample spike out of silence (inputs two apart equal),
    inputs beyond both tables, and one channel. */
std::vector<std::pair<const char*, juce::AudioBuffer<float>>> loudSignalsAtEightTimes()
{
    using plumora::test::TestSignals;
    std::vector<std::pair<const char*, juce::AudioBuffer<float>>> signals;
    auto music = TestSignals::musicLike (384000.0, 60000, 2, 3);
    music.applyGain (6.0f);
    signals.emplace_back ("music-like x6 at 384 kHz", std::move (music));
    auto sine = TestSignals::sine (997.0, 8.0f, 352800.0, 60000, 2);
    for (int i = 20000; i < 20400; ++i)
        sine.setSample (1, i, i == 20100 ? 0.5f : (i < 20200 ? 0.0f : 0.9f));
    for (const int i : { 30001, 30002, 41000 })
        sine.setSample (0, i, i == 41000 ? -55.0f : 60.0f);
    signals.emplace_back ("997 Hz sine x8 at 352.8 kHz with holds and spikes", std::move (sine));
    signals.emplace_back ("60 Hz sine x3 at 1536 kHz, one channel", TestSignals::sine (60.0, 3.0f, 1536000.0, 60000, 1));
    return signals;
}

/** The effect's arrangement: the two shapes of one signal each on its own copy, then the mixer with the hard
    clipper as the dry and the arctangent as the wet signal, into block. */
void shapeAndMix (vedra::ADAAWaveshapers& clipper, vedra::ADAAWaveshapers& atan, vedra::DryWetMixer<float>& mixer,
                  juce::AudioBuffer<float>& scratch, const juce::dsp::AudioBlock<float>& block)
{
    if (block.getNumSamples() == 0)
        return;
    auto clipped = juce::dsp::AudioBlock<float> (scratch).getSubsetChannelBlock (0, block.getNumChannels()).getSubBlock (0, block.getNumSamples());
    clipped.copyFrom (block);
    clipper.processSamplesADAA2LUT (clipped);
    atan.processSamplesADAA2LUT (block);
    mixer.pushDrySamples (clipped);
    mixer.mixWetSamples (block);
}
} // namespace

// The effect's arrangement, each shape on its own copy and the DryWetMixer averaging them, is the reference for the
// one pass over both tables, fed the signal whole and in random blocks (0 and 1 sample included). Split, the one pass
// must give the same bits as whole; and blocks may alternate at random between the one pass and the arrangement
// itself (as while the mixer ramps), so the histories must carry over both ways. The arrangements differ only in
// their float roundings (of each shape and of the mix, or of the one pass): about two float steps at outputs below 2.
TEST (ADAAWaveshapers, MixInOnePassMatchesTheShapesMixedAfterwards)
{
    constexpr float tolerance = 2.5e-7f;
    for (const auto& [what, input] : loudSignalsAtEightTimes())
    {
        const int length = input.getNumSamples();
        juce::AudioBuffer<float> scratch (2, length);
        // Mode 0: the arrangement, whole; 1: the one pass, whole; 2: the one pass, split; 3: split, both at random.
        const auto run = [&] (int mode)
        {
            vedra::ADAAWaveshaperPair pair (makeShaper (false, true), makeShaper (true, true));
            auto *clipper = &pair.getFirst(), *atan = &pair.getSecond();
            vedra::DryWetMixer<float> mixer;
            mixer.prepare (384000.0, length);
            mixer.setWetMixProportion (0.5f);
            mixer.reset();
            juce::Random random (9);
            const plumora::test::RandomBlockSplitter::Process shapeBlock = [&] (const juce::dsp::AudioBlock<float>& block)
            {
                const auto gains = mixer.getSteadyGains();
                ASSERT_TRUE (gains.has_value());
                if (mode == 0 || (mode == 3 && random.nextInt (4) == 0))
                    shapeAndMix (*clipper, *atan, mixer, scratch, block);
                else
                    ASSERT_TRUE (pair.processMix (gains->second, gains->first, block))
                        << what << ": the shapes share their history, the one pass must run";
            };
            auto output = input;
            const juce::dsp::AudioBlock<float> whole (output);
            plumora::test::RandomBlockSplitter splitter (4, 3000);
            plumora::test::AllocationCounter counter;
            if (mode < 2)
                shapeBlock (whole);
            else
                splitter.process (whole, shapeBlock);
            EXPECT_EQ (counter.getCount(), 0) << what << ": heap allocations while shaping, mode " << mode;
            return output;
        };

        const auto expected = run (0), onePass = run (1), onePassSplit = run (2), alternating = run (3);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto where = [&] { return std::string (what) + ", channel " + std::to_string (ch) + ", sample " + std::to_string (i); };
                ASSERT_NEAR (onePass.getSample (ch, i), expected.getSample (ch, i), tolerance) << where() << ", input " << input.getSample (ch, i);
                ASSERT_EQ (onePassSplit.getSample (ch, i), onePass.getSample (ch, i)) << where() << ": split against whole";
                ASSERT_NEAR (alternating.getSample (ch, i), expected.getSample (ch, i), tolerance) << where() << ": alternating";
            }
    }
}

// The one pass needs both shapes on tables without the linear bypass and with one input history; otherwise it
// refuses and leaves block and histories as they were, so that the shapes then run as if it had not been asked.
TEST (ADAAWaveshapers, MixInOnePassRefusesShapesThatDoNotShareAPass)
{
    struct Case { const char* what; bool historiesDiffer, bypass, atanTable; };
    const Case cases[] = { { "the clipper has seen one more input", true, false, true },
                           { "the arctangent takes the linear bypass", false, true, true },
                           { "the arctangent has no table", false, false, false } };
    const auto input = plumora::test::TestSignals::sine (997.0, 4.0f, 384000.0, 700, 2);
    for (const auto& c : cases)
    {
        std::unique_ptr<vedra::ADAAWaveshapers> shapers[2][2];
        for (auto& pair : shapers)
        {
            pair[0] = makeShaper (false, true);
            pair[1] = makeShaper (true, c.atanTable);
            if (c.bypass)
            {
                pair[1]->setLinearThreshold (0.01);
                pair[1]->reset();
            }
            if (c.historiesDiffer)
            {
                std::vector<float> one { 0.25f };
                process (*pair[0], one);
            }
        }

        auto refused = input;
        vedra::ADAAWaveshaperPair asked (std::move (shapers[0][0]), std::move (shapers[0][1]));
        EXPECT_FALSE (asked.processMix (0.5, 0.5, juce::dsp::AudioBlock<float> (refused))) << c.what;
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (refused.getSample (0, i), input.getSample (0, i)) << c.what << ": the block must be left alone";

        for (int s = 0; s < 2; ++s)
        {
            auto after = input, untouched = input;
            (s == 0 ? asked.getFirst() : asked.getSecond()).processSamplesADAA2LUT (juce::dsp::AudioBlock<float> (after));
            shapers[1][s]->processSamplesADAA2LUT (juce::dsp::AudioBlock<float> (untouched));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (after.getSample (ch, i), untouched.getSample (ch, i))
                        << c.what << ": the history of shape " << s << " changed, channel " << ch << ", sample " << i;
        }
    }
}

namespace
{
/** Runs the kernels with 4 lanes (AVX2) or 2 (SSE2) while in scope, then returns to what the CPU chose. */
struct LaneChoice
{
    explicit LaneChoice (bool four) : granted (vedra::simd::setWideEnabled (four) == four) {}
    ~LaneChoice() { vedra::simd::setWideEnabled (true); }
    const bool granted;
};

bool sameBits (double a, double b)
{
    std::uint64_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}
} // namespace

// The vector evaluations of F2, one table or two at once, against the tables' own getF2 value by value, in 2 lanes
// and (where the CPU has AVX2) in 4: the same bits for inputs at and next to both ends of each range, on cell starts,
// outside the ranges (those groups take the one-by-one path), zeros, infinities and NaN, at every offset and length.
// The table's ADAA2 over a chunk, in 2 or 4 lanes, must give the bits of its one-by-one form for every triple of
// inputs: around the range ends, on the grid, coinciding, far apart, and beyond the tables.
TEST (ADAAWaveshapers, TableADAA2InLanesGivesTheBitsOfOneByOne)
{
    auto clipper = makeShaper (false, true), atan = makeShaper (true, true), nearestAtan = makeShaper (true, true);
    nearestAtan->initLookupTable (0, 4001, -40.0f, 40.0f);
    const auto& clipperTable = *clipper->getLookupTable();

    std::vector<double> x;
    for (const double end : { -40.0, -2.0, 2.0, 40.0 })
        for (const double at : { std::nextafter (end, -100.0), end, std::nextafter (end, 100.0) })
            x.push_back (at);
    for (int k = -5; k <= 5; ++k)
        x.push_back (k * clipperTable.getStep());
    for (const double special : { 0.0, -0.0, 0.0, 1.0e-9, 1.0e-9, 0.5, 0.5, 0.5, 0.7, 0.5 })
        x.push_back (special);
    juce::Random random (17);
    for (int i = 0; i < 400; ++i)
        x.push_back (i % 5 == 0 ? x.back() + 1.0e-7 * random.nextDouble() : (random.nextDouble() * 2.0 - 1.0) * (i % 3 == 0 ? 1.9 : 45.0));

    std::vector<double> inverseStep (x.size()), inverseSpan (x.size());
    for (size_t j = 0; j + 1 < x.size(); ++j)
        inverseStep[j] = 1.0 / (x[j + 1] - x[j]);
    for (size_t j = 0; j + 2 < x.size(); ++j)
        inverseSpan[j] = 2.0 / (x[j + 2] - x[j]);

    const std::pair<const char*, const vedra::ADAAIntegratedLookupTable<double>*> tables[] = {
        { "clipper", &clipperTable }, { "arctangent", atan->getLookupTable() }, { "nearest-point arctangent", nearestAtan->getLookupTable() }
    };
    for (const bool four : { false, true })
    {
        const LaneChoice lanes (four);
        if (! lanes.granted)
            continue; // no AVX2 here: the 4-lane half has nothing to run on
        for (const auto& [what, table] : tables)
            for (size_t offset = 0; offset < 4; ++offset)
                for (const size_t n : { size_t (0), size_t (1), size_t (2), size_t (3), size_t (5), size_t (7), x.size() - 2 - offset })
                {
                    std::vector<double> out (n, -1.0);
                    table->getADAA2 (x.data() + offset, inverseStep.data() + offset, inverseSpan.data() + offset, out.data(), n);
                    for (size_t i = 0; i < n; ++i)
                    {
                        const double* in = x.data() + offset + i;
                        const double single = table->getADAA2 (in[0], in[1], in[2]);
                        ASSERT_TRUE (sameBits (out[i], single)) << what << ", " << (four ? 4 : 2) << " lanes: inputs " << in[0] << ", " << in[1]
                                                                << ", " << in[2] << " give " << out[i] << " against " << single;
                    }
                }
    }
}

// The shapers with their kernels in 4 lanes (AVX2) must give the bits of the 2-lane (SSE2) kernels: the one pass over
// both tables and each shape on its own, on the loud signals, whole and in random blocks (0 and 1 sample included).
TEST (ADAAWaveshapers, FourLaneKernelsGiveTheBitsOfTwoLaneKernels)
{
    if (! LaneChoice (true).granted)
        GTEST_SKIP() << "the CPU has no AVX2";

    for (const auto& [what, input] : loudSignalsAtEightTimes())
    {
        // Mode 0: the one pass, whole; 1: the one pass, split; 2: the clipper alone, split; 3: the arctangent alone, split.
        const auto run = [&input = input, what = what] (bool four, int mode)
        {
            const LaneChoice lanes (four);
            vedra::ADAAWaveshaperPair pair (makeShaper (false, true), makeShaper (true, true));
            auto *clipper = &pair.getFirst(), *atan = &pair.getSecond();
            const plumora::test::RandomBlockSplitter::Process shapeBlock = [&] (const juce::dsp::AudioBlock<float>& block)
            {
                if (mode < 2)
                    ASSERT_TRUE (pair.processMix (0.5, 0.5, block)) << what << ": the one pass must run";
                else
                    (mode == 2 ? clipper : atan)->processSamplesADAA2LUT (block);
            };
            auto output = input;
            const juce::dsp::AudioBlock<float> whole (output);
            plumora::test::RandomBlockSplitter splitter (5, 700);
            if (mode == 0)
                shapeBlock (whole);
            else
                splitter.process (whole, shapeBlock);
            return output;
        };

        for (int mode = 0; mode < 4; ++mode)
        {
            const auto two = run (false, mode), four = run (true, mode);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_TRUE (sameBits (four.getSample (ch, i), two.getSample (ch, i)))
                        << what << ", mode " << mode << ", channel " << ch << ", sample " << i << ": " << four.getSample (ch, i)
                        << " in 4 lanes against " << two.getSample (ch, i) << " in 2, input " << input.getSample (ch, i);
        }
    }
}

// The chunk of inputs the shapes share, in 2 lanes and (where the CPU has AVX2) in 4, at lengths around the lane
// and group sizes: the inputs, and the reciprocals of the steps and half spans with the bits of the scalar
// divisions; loadMarkingNear visits exactly the groups with an input closer than epsilon to one of the two before
// it (the history included), each input once and in order; load visits none, also after a marking load.
TEST (ADAAInputChunk, HoldsTheExactReciprocalsAndMarksTheNearGroups)
{
    using Chunk = vedra::ADAAInputChunk;
    constexpr double epsilon = 1.0e-5;
    juce::Random random (23);
    std::vector<float> samples (Chunk::chunkSize);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 4.0f * (random.nextFloat() - 0.5f);
    for (const size_t i : { size_t (20), size_t (40), size_t (200) })
        samples[i] = samples[i - 1]; // held: the step is 0
    for (const size_t i : { size_t (70), size_t (130) })
        samples[i] = samples[i - 2]; // back where it was: the span is 0
    samples[100] = samples[99] + 4.0e-6f;
    samples[255] = samples[254] - 2.0e-6f;
    // The history far from the first input, then one step from it, then one span.
    const std::pair<double, double> histories[] = { { 0.25, -0.5 }, { 0.25, samples[0] + 1.0e-6 }, { samples[0] - 3.0e-6, -0.5 } };

    for (const bool four : { false, true })
    {
        const LaneChoice lanes (four);
        if (! lanes.granted)
            continue;
        for (const auto& [x2, x1] : histories)
            for (const size_t n : { size_t (0), size_t (1), size_t (2), size_t (3), size_t (5), size_t (16), size_t (17), size_t (33),
                                    size_t (131), size_t (255), Chunk::chunkSize })
            {
                const auto where = [&] { return std::to_string (four ? 4 : 2) + " lanes, " + std::to_string (n) + " inputs, history " + std::to_string (x2) + ", " + std::to_string (x1); };
                std::vector<double> x { x2, x1 };
                x.insert (x.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t> (n));
                std::vector<size_t> expectedVisits;
                for (size_t group = 0; group * Chunk::groupSize < n; ++group)
                {
                    const size_t end = std::min (n, (group + 1) * Chunk::groupSize);
                    bool near = false;
                    for (size_t i = group * Chunk::groupSize; i < end; ++i)
                        near = near || std::abs (x[i + 2] - x[i + 1]) < epsilon || std::abs (x[i + 2] - x[i]) < epsilon;
                    for (size_t i = group * Chunk::groupSize; near && i < end; ++i)
                        expectedVisits.push_back (i);
                }

                Chunk chunk;
                chunk.loadMarkingNear (x2, x1, samples.data(), n, epsilon);
                std::vector<size_t> visits;
                chunk.forEachInNearGroups ([&] (size_t i) { visits.push_back (i); });
                EXPECT_EQ (visits, expectedVisits) << where() << ": the inputs of the marked groups";

                chunk.load (x2, x1, samples.data(), n);
                size_t unmarkedVisits = 0;
                chunk.forEachInNearGroups ([&] (size_t) { ++unmarkedVisits; });
                EXPECT_EQ (unmarkedVisits, 0u) << where() << ": load marks nothing";

                ASSERT_EQ (chunk.size(), n) << where();
                for (size_t j = 0; j < n + 2; ++j)
                    ASSERT_TRUE (sameBits (chunk.getInputs()[j], x[j])) << where() << ", input " << j;
                for (size_t j = 0; j <= n; ++j)
                    ASSERT_TRUE (sameBits (chunk.getInverseSteps()[j], 1.0 / (x[j + 1] - x[j]))) << where() << ", step " << j;
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (chunk.getInverseSpans()[i], 2.0 / (x[i + 2] - x[i]))) << where() << ", span " << i;
            }
    }
}
