/*
 * Measures the fixed and the gliding state-variable filters through their impulse responses and
 * compares the magnitudes with analog prototypes evaluated at the bilinear-transformed frequency.
 * The fixed filter takes settings over at prepare, while the gliding one moves to a new setting
 * over 0.05 s, which further tests follow sample by sample. Other tests compare two ways of
 * running the same filters, whole against split blocks and processCascade against separate calls,
 * and there demand equal floats. The impulse measurements need a freshly prepared filter, since
 * the helper doesn't clear the state.
 */
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/ImpulseResponse.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/TPTFilterSVFPlus.h"

using plumora::test::ImpulseResponse;
using Complex = std::complex<double>;

namespace
{
constexpr double fs = 48000.0;

// Runs a unit impulse through channel 0 in place and wraps the output. The length cuts the
// response off, so it must have died away by then: 8192 samples are 0.17 s at 48 kHz.
template <typename Filter>
ImpulseResponse impulseResponseOf (Filter& filter, int length = 8192)
{
    juce::AudioBuffer<float> buffer (1, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    filter.process (juce::dsp::AudioBlock<float> (buffer));
    return ImpulseResponse ({ buffer.getReadPointer (0), buffer.getReadPointer (0) + length });
}

/** Analog prototype at s = j tan (pi f / fs) / tan (pi fc / fs): the bilinear transform of each response. */
Complex bilinearS (double f, double fc) { return { 0.0, std::tan (M_PI * f / fs) / std::tan (M_PI * fc / fs) }; }

double db (Complex h) { return 20.0 * std::log10 (std::abs (h)); }
} // namespace

TEST (TPTFilterSVF, ResponsesMatchTheirAnalogPrototypes)
{
    // Types 0..5 against the textbook second-order sections (Q = resonance).
    static constexpr double fc = 1000.0, Q = 2.0;
    const auto reference = [] (int type, Complex s)
    {
        // At the cutoff s = j, so s * s + 1 cancels and d = j / Q = 0.5j. Types 0, 1 and 3 then
        // have magnitude Q = 2 (6.02 dB), type 2 has 1 whatever the Q.
        const auto d = s * s + s / Q + 1.0;
        switch (type)
        {
            case 0: return 1.0 / d;
            case 1: return s / d;
            case 2: return (s / Q) / d;
            case 3: return s * s / d;
            case 4: return (s * s - s / Q + 1.0) / d;
            default: return (s * s + 1.0) / d;
        }
    };

    for (int type = 0; type <= 5; ++type)
    {
        vedra::TPTFilterSVF<float> filter;
        filter.setType (type);
        filter.setCutoffFrequency (static_cast<float> (fc));
        filter.setResonance (static_cast<float> (Q));
        filter.prepare (1, fs);
        const auto ir = impulseResponseOf (filter);

        for (const double f : { 20.0, 300.0, 1000.0, 1500.0, 6000.0, 20000.0 })
        {
            if (type == 5 && f == 1000.0)
                continue; // the notch centre is -inf dB; checked below
            const auto expected = db (reference (type, bilinearS (f, fc)));
            EXPECT_NEAR (ir.magnitudeDbAt (f, fs), expected, 0.01) << "type " << type << " at " << f << " Hz";
        }
    }

    // The cutoff isn't set, so the dip is found at fc only if the default cutoff is 1000 Hz. The
    // check is an upper bound, because rounding keeps a measured zero from being exact.
    vedra::TPTFilterSVF<float> notch;
    notch.setType (5);
    notch.setResonance (static_cast<float> (Q));
    notch.prepare (1, fs);
    EXPECT_LT (impulseResponseOf (notch).magnitudeDbAt (fc, fs), -60.0) << "notch centre";
}

TEST (TPTFilterSVF, TypeOutsideTheTableLeavesTheBlockUnchanged)
{
    for (const int type : { -1, 6, 42 })
    {
        vedra::TPTFilterSVF<float> filter;
        filter.setType (type);
        filter.prepare (2, fs);
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, std::sin (0.1f * static_cast<float> (i + ch)));
        juce::AudioBuffer<float> original (buffer);
        filter.process (juce::dsp::AudioBlock<float> (buffer));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << "type " << type;
    }
}

TEST (TPTFilterSVF, SettingsTakeEffectAtTheNextPrepare)
{
    vedra::TPTFilterSVF<float> filter;
    filter.setCutoffFrequency (100.0f);
    filter.prepare (1, fs);
    filter.setCutoffFrequency (10000.0f);
    // With the 100 Hz cutoff s is about 10j at 1000 Hz, which gives about -40 dB; had the 10 kHz
    // setting taken effect, the reading would be close to 0 dB. The factor sqrt 2 stands for the
    // default resonance, 1 / sqrt 2.
    EXPECT_NEAR (impulseResponseOf (filter).magnitudeDbAt (1000.0, fs), db (1.0 / [] (Complex s) { return s * s + std::sqrt (2.0) * s + 1.0; } (bilinearS (1000.0, 100.0))), 0.01);
}

TEST (TPTFilterSVFPlus, ResponsesAtDcCutoffAndNearNyquistMatchAnalogPrototypes)
{
    // The references are the textbook (RBJ) analog sections with the SVF's gain convention
    // (A = the linear gain at the peak or shelf, r = sqrt A), not the SVF mix table.
    struct Case { const char* what; int type; double q, gain; };
    const Case cases[] = {
        { "low-pass", 0, 0.70710677, 1.0 },      { "band-pass unity peak", 1, 1.5, 1.0 },
        { "high-pass", 2, 0.70710677, 1.0 },     { "bell +12 dB", 3, 1.2, 3.981 },
        { "bell -9 dB", 3, 0.5, 0.355 },         { "bell gain 1", 3, 3.0, 1.0 },
        { "low shelf +6 dB", 4, 0.70710677, 1.995 }, { "high shelf -6 dB", 5, 0.70710677, 0.501 },
        { "notch", 6, 0.70710677, 1.0 },         { "all-pass", 7, 0.9, 1.0 },
        { "tilt +8 dB", 8, 0.70710677, 2.512 },  { "tilt -15.1 dB", 8, 0.4775483, 0.176 },
        { "tilt gain 1", 8, 0.70710677, 1.0 } };

    constexpr double fc = 1000.0;
    const auto reference = [] (const Case& c, Complex s)
    {
        // r splits the gain evenly between numerator and denominator in the bell: at s = j the
        // ones cancel and (r / q) / (1 / (r q)) = r * r = A is left.
        const auto A = c.gain, r = std::sqrt (A), q = c.q;
        switch (c.type)
        {
            case 0: return 1.0 / (s * s + s / q + 1.0);
            case 1: return (s / q) / (s * s + s / q + 1.0);
            case 2: return s * s / (s * s + s / q + 1.0);
            case 3: return (s * s + s * r / q + 1.0) / (s * s + s / (r * q) + 1.0);
            case 4: return r * (s * s + std::sqrt (r) / q * s + r) / (r * s * s + std::sqrt (r) / q * s + 1.0);
            case 5: return r * (r * s * s + std::sqrt (r) / q * s + 1.0) / (s * s + std::sqrt (r) / q * s + r);
            case 6: return (s * s + 1.0) / (s * s + s / q + 1.0);
            case 7: return (s * s - s / q + 1.0) / (s * s + s / q + 1.0);
            // 1 / A at s = 0 and A for large s. At s = j numerator and denominator are 1 - A + j r
            // / q and A - 1 + j r / q, so the magnitude is 1.
            default: return (A * s * s + r / q * s + 1.0) / (s * s + r / q * s + A);
        }
    };

    for (const auto& c : cases)
    {
        vedra::TPTFilterSVFPlus<float> filter;
        filter.setType (c.type);
        filter.setCutoffFrequency (static_cast<float> (fc));
        filter.setQ (static_cast<float> (c.q));
        filter.setGain (static_cast<float> (c.gain));
        filter.prepare (1, fs);
        const auto ir = impulseResponseOf (filter);

        // 0.45 fs is 21.6 kHz, where s is about 96j and the low-pass is at about -79 dB; that is
        // still far above the limit for a zero, so it is compared to 0.01 dB.
        for (const double f : { 0.0, fc, 0.45 * fs })
        {
            const auto expected = reference (c, bilinearS (f, fc));
            // Band-pass and high-pass at 0 Hz and the notch at fc end up here: db would give -inf
            // or an arbitrary rounding residue, so only an upper bound makes sense.
            if (std::abs (expected) < 1.0e-6) // a zero of the response
                EXPECT_LT (ir.magnitudeDbAt (f, fs), -100.0) << c.what << " at " << f << " Hz";
            else
                EXPECT_NEAR (ir.magnitudeDbAt (f, fs), db (expected), 0.01) << c.what << " at " << f << " Hz";
        }
    }
}

TEST (TPTFilterSVFPlus, TiltAndBellHeadlineFigures)
{
    const auto measure = [] (int type, float gain, double f)
    {
        vedra::TPTFilterSVFPlus<float> filter;
        filter.setType (type);
        filter.setCutoffFrequency (500.0f);
        filter.setGain (gain);
        filter.prepare (1, fs);
        return impulseResponseOf (filter, 16384).magnitudeDbAt (f, fs);
    };

    const float A = 4.0f;
    const double aDb = 20.0 * std::log10 (4.0);
    EXPECT_NEAR (measure (8, A, 0.0), -aDb, 0.01) << "tilt: 1/A at 0 Hz";
    EXPECT_NEAR (measure (8, A, 500.0), 0.0, 0.01) << "tilt: 1 at the cutoff";
    // The tilt only approaches A as the frequency rises, hence the wider tolerance here.
    EXPECT_NEAR (measure (8, A, 20000.0), aDb, 0.1) << "tilt: A far above the cutoff";
    EXPECT_NEAR (measure (3, A, 500.0), aDb, 0.01) << "bell: A at the centre";

    // A bell of gain 1 is the identity whatever its Q: its impulse response is a unit impulse.
    for (const float q : { 0.2f, 0.70710677f, 8.0f })
    {
        // The gain isn't set, so this also relies on a default gain of 1.
        vedra::TPTFilterSVFPlus<float> bell;
        bell.setType (3);
        bell.setQ (q);
        bell.prepare (1, fs);
        const auto ir = impulseResponseOf (bell, 256);
        const auto& h = ir.getSamples();
        EXPECT_NEAR (h[0], 1.0f, 1.0e-6f) << "Q " << q;
        for (size_t n = 1; n < h.size(); ++n)
            ASSERT_NEAR (h[n], 0.0f, 1.0e-6f) << "Q " << q << ", sample " << n;
    }
}

TEST (TPTFilterSVFPlus, SettingChangeGlidesOverExactlyFiftyMillisecondsAndResetSnaps)
{
    // Low-pass to notch changes only the high mix (0 -> 1); g and k stay, so the output must be
    // lp + m[n] hp with m rising in equal steps over 0.05 s (2400 samples at 48 kHz).
    constexpr int n0 = 1000, glide = 2400, total = 5000;
    // filter and lowPass keep the default type, which has to be the low-pass for the sum lp + m hp
    // to hold.
    vedra::TPTFilterSVFPlus<float> filter, lowPass, highPass;
    highPass.setType (2);
    for (auto* f : { &filter, &lowPass, &highPass })
        f->prepare (1, fs);

    juce::Random random (17);
    std::vector<float> x (total);
    for (auto& s : x)
        s = random.nextFloat() * 2 - 1;

    // Filters the stretch [start, start + n) of x in a fresh copy. The filter state carries over
    // from one call to the next, so the stretches must follow each other without gaps.
    const auto run = [&] (vedra::TPTFilterSVFPlus<float>& f, int start, int n)
    {
        std::vector<float> y (x.begin() + start, x.begin() + start + n);
        float* channels[] = { y.data() };
        f.process (juce::dsp::AudioBlock<float> (channels, 1, static_cast<size_t> (n)));
        return y;
    };

    run (filter, 0, n0);
    filter.setType (6);
    const auto y = run (filter, n0, total - n0);
    run (lowPass, 0, n0);
    run (highPass, 0, n0);
    const auto lp = run (lowPass, n0, total - n0), hp = run (highPass, n0, total - n0);

    // The mix read back from the output wherever hp is large enough to read it well; a ramp one
    // sample early or late would be off by 1/2400 = 4.2e-4.
    for (size_t i = 0; i < y.size(); ++i)
    {
        // The first sample after the change already has one step, 1 / 2400; i = 2399 reaches 1 and
        // the mix stays there.
        const auto expectedMix = std::min (1.0, static_cast<double> (i + 1) / glide);
        ASSERT_NEAR (y[i], lp[i] + expectedMix * hp[i], 1.0e-4) << "sample " << i << " after the change";
        // Dividing by hp magnifies rounding errors, at most twofold above 0.5. The tolerance of
        // 1.5e-4 stays under one step of 4.2e-4, so a ramp shifted by a sample fails.
        if (std::abs (hp[i]) > 0.5f)
            ASSERT_NEAR ((y[i] - lp[i]) / hp[i], expectedMix, 1.5e-4) << "mix at sample " << i << " after the change";
    }

    // A change in the middle of a glide, then reset: the filter is the settled notch at once.
    filter.setType (0);
    // The type has just gone back to the low-pass, so reset must both clear the states and jump to
    // the target: only then does the output equal that of a freshly prepared filter.
    filter.reset();
    vedra::TPTFilterSVFPlus<float> settled;
    settled.setType (0);
    settled.prepare (1, fs);
    const auto a = run (filter, 0, 500), b = run (settled, 0, 500);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i << " after reset";
}

TEST (TPTFilterSVFPlus, CutoffSweepHasNoStep)
{
    // A 3 kHz sine through a low-pass whose cutoff jumps from 500 Hz to 5 kHz: the glide must keep
    // the sample-to-sample change within what the sine itself can produce.
    vedra::TPTFilterSVFPlus<float> filter;
    filter.setCutoffFrequency (500.0f);
    filter.prepare (1, fs);
    std::vector<float> y (9600);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = std::sin (2.0f * juce::MathConstants<float>::pi * 3000.0f * static_cast<float> (i) / static_cast<float> (fs));
    float* channels[] = { y.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, y.size());
    filter.process (block.getSubBlock (0, 4800));
    filter.setCutoffFrequency (5000.0f);
    filter.process (block.getSubBlock (4800, 4800));

    // Neighbouring samples of a unit sine differ by at most 2 sin (pi f / fs), here 2 sin (0.196)
    // = 0.39; the margin of 1.3 allows steps up to 0.51.
    const auto maxSineStep = 2.0f * std::sin (juce::MathConstants<float>::pi * 3000.0f / static_cast<float> (fs));
    float worst = 0;
    for (size_t i = 4801; i < y.size(); ++i)
        worst = std::max (worst, std::abs (y[i] - y[i - 1]));
    EXPECT_LE (worst, maxSineStep * 1.3f) << "largest step in the output after the change";
    // 3 kHz has 16 samples per period, so these two samples are 67.5 degrees apart and can't both
    // be near a zero crossing. The old 500 Hz cutoff would leave a sine of only about 0.03.
    EXPECT_GT (std::abs (y.back()) + std::abs (y[y.size() - 4]), 0.5f) << "the new cutoff must pass the sine";
}

TEST (TPTFilters, SameOutputWholeOrInRandomSplitsAndNoAllocation)
{
    juce::Random random (23);
    juce::AudioBuffer<float> input (2, 6000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6000; ++i)
            input.setSample (ch, i, random.nextFloat() * 2 - 1);

    const auto run = [&] (bool split)
    {
        vedra::TPTFilterSVF<float> fixed;
        fixed.setType (4);
        fixed.prepare (2, fs);
        vedra::TPTFilterSVFPlus<float> smoothed;
        smoothed.setType (8);
        smoothed.setGain (2.0f);
        smoothed.prepare (2, fs);
        smoothed.setCutoffFrequency (3000.0f); // glides during the first 2400 samples
        juce::AudioBuffer<float> buffer (input);
        juce::dsp::AudioBlock<float> block (buffer);
        // Starts after the preparation and the buffer copy, so only processing and the two resets
        // below are counted.
        plumora::test::AllocationCounter counter;
        const auto both = [&] (const juce::dsp::AudioBlock<float>& b) { fixed.process (b); smoothed.process (b); };
        if (split)
            plumora::test::RandomBlockSplitter (31, 256).process (block, both);
        else
            both (block);
        fixed.reset();
        smoothed.reset(); // runs on the audio thread too
        EXPECT_EQ (counter.getCount(), 0) << "allocations while processing";
        return buffer;
    };

    const auto whole = run (false), split = run (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (TPTFilterSVFPlus, CascadeInOneLoopEqualsTheFiltersOneAfterTheOther)
{
    // A settled pair, then a pair whose second filter glides after a change: both must give exactly
    // what the two filters and the gain give in turn.
    const auto makePair = [] (float dipGain)
    {
        std::array<vedra::TPTFilterSVFPlus<float>, 2> pair;
        pair[0].setType (vedra::TPTFilterSVFPlus<float>::tilt);
        pair[0].setCutoffFrequency (700.0f);
        pair[0].setGain (1.6f);
        pair[1].setType (vedra::TPTFilterSVFPlus<float>::bell);
        pair[1].setCutoffFrequency (3000.0f);
        pair[1].setGain (dipGain);
        for (auto& f : pair)
            f.prepare (1, 96000.0);
        return pair;
    };
    auto cascade = makePair (0.5f), reference = makePair (0.5f);
    juce::Random random (11);
    std::vector<float> x (3000), expected;
    for (int round = 0; round < 3; ++round)
    {
        // At 96 kHz the 0.05 s glide takes 4800 samples, more than the 3000 of a round, so the
        // second filter is gliding for the whole last round.
        if (round == 2)
            for (auto* pair : { &cascade, &reference })
                (*pair)[1].setGain (0.8f);
        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;
        // Copied before the channel pointers are taken, since the first assignment makes expected
        // allocate its storage.
        expected = x;
        float* cascadeChannel[] = { x.data() };
        float* referenceChannel[] = { expected.data() };
        const juce::dsp::AudioBlock<float> cascadeBlock (cascadeChannel, 1, x.size()), referenceBlock (referenceChannel, 1, x.size());
        vedra::TPTFilterSVFPlus<float>::processCascade (cascade[0], 0.7f, cascade[1], cascadeBlock);
        reference[0].process (referenceBlock);
        // Applied between the filters, not after them: scaling elsewhere would round differently
        // and break the exact match.
        referenceBlock.multiplyBy (0.7f);
        reference[1].process (referenceBlock);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], expected[i]) << "round " << round << ", sample " << i;
    }
}
