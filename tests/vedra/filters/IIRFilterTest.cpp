/*
 * Checks the IIR filter and its coefficient makers against independent references: JUCE's designs,
 * a tilt shelf and a biquad evaluated directly as complex fractions, and the filter itself run in
 * another way. A filter takes its type, frequency, Q and gain through setters, starts to act once
 * prepared, and picks up later changes at the next block. The coefficient tests skip audio and
 * compare magnitudes alone, for a fixed rate of 88200 Hz.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <complex>

#include "support/AllocationCounter.h"
#include "support/ImpulseResponse.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/filters/IIRCoefficients.h"
#include "vedra/filters/IIRFilter.h"

namespace
{
constexpr double fs = 48000.0;

// Values from -1 up to 1, repeatable through the seed. One generator fills the channels in turn,
// so they differ and a mix-up of channels would show.
juce::AudioBuffer<float> noise (int channels, int samples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, random.nextFloat() * 2 - 1);
    return b;
}

/** Direct evaluation of the tilt shelf from its textbook formula (high shelf without the factor A). */
std::complex<double> tiltReference (double f, double fc, double A, double Q, double rate)
{
    // The frequency is raised to at least 2 Hz here too, so that the reference follows the same
    // limit as the tested maker.
    const auto w0 = 2.0 * M_PI * std::max (fc, 2.0) / rate, c = std::cos (w0), beta = std::sqrt (A) * std::sin (w0) / Q;
    const auto z1 = std::polar (1.0, -2.0 * M_PI * f / rate), z2 = z1 * z1;
    // At 0 Hz, z1 = 1 and the fraction becomes 4 (1 - c) / (4A (1 - c)) = 1/A; at Nyquist, z1 = -1
    // and it becomes 4A (1 + c) / (4 (1 + c)) = A. The usual high shelf has one more factor of A,
    // giving 1 and A squared.
    const auto num = (A + 1 + (A - 1) * c + beta) - 2.0 * ((A + 1) * c + (A - 1)) * z1 + (A + 1 + (A - 1) * c - beta) * z2;
    const auto den = (A + 1 - (A - 1) * c + beta) + 2.0 * ((A - 1) - (A + 1) * c) * z1 + (A + 1 - (A - 1) * c - beta) * z2;
    return num / den;
}
} // namespace

TEST (IIRFilter, DesignsMatchJucesCoefficientMakersSampleForSample)
{
    using Maker = juce::dsp::IIR::Coefficients<float>;
    // The type number is the filter's own numbering, paired here with the JUCE maker it has to
    // equal.
    struct Case { int type; Maker::Ptr reference; };
    // The gain is 6 dB as a factor. All three settings go to every type, so a type without a Q or
    // a gain must ignore them.
    const float f = 1500.0f, q = 0.8f, g = 1.9952623f;
    const Case cases[] = { { 0, Maker::makeFirstOrderLowPass (fs, f) },  { 1, Maker::makeFirstOrderHighPass (fs, f) },
                           { 2, Maker::makeFirstOrderAllPass (fs, f) },  { 3, Maker::makeLowPass (fs, f, q) },
                           { 4, Maker::makeBandPass (fs, f, q) },        { 5, Maker::makeHighPass (fs, f, q) },
                           { 6, Maker::makeAllPass (fs, f, q) },         { 7, Maker::makeNotch (fs, f, q) },
                           { 8, Maker::makePeakFilter (fs, f, q, g) },   { 9, Maker::makeLowShelf (fs, f, q, g) },
                           { 10, Maker::makeHighShelf (fs, f, q, g) } };

    const auto input = noise (2, 4096, 41);
    for (const auto& c : cases)
    {
        vedra::IIRFilter<float> filter;
        filter.setType (c.type);
        filter.setFrequency (f);
        filter.setQ (q);
        filter.setGainFactor (g);
        filter.prepare (2, fs);

        // Runs one JUCE filter per channel from shared coefficients. They are copied in before
        // prepare, so the filters are set up for the right order, first or second.
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> reference;
        *reference.state = *c.reference;
        reference.prepare ({ fs, 4096, 2 });

        juce::AudioBuffer<float> ours (input), theirs (input);
        filter.process (juce::dsp::AudioBlock<float> (ours));
        juce::dsp::AudioBlock<float> theirBlock (theirs);
        reference.process (juce::dsp::ProcessContextReplacing<float> (theirBlock));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (ours.getSample (ch, i), theirs.getSample (ch, i), 1.0e-5f) << "type " << c.type << ", channel " << ch << ", sample " << i;
    }
}

TEST (IIRFilter, TiltShelfGivesOneOverAOneAndA)
{
    struct Case { const char* what; double f, expectedDb; };
    const double A = 2.0, aDb = 20.0 * std::log10 (A);
    // With A = 2 the ends lie at about -6.02 and +6.02 dB, symmetrical around the corner
    // frequency.
    const Case cases[] = { { "1/A at 0 Hz", 0.0, -aDb }, { "1 at the frequency", 800.0, 0.0 }, { "A at Nyquist", fs / 2, aDb } };

    vedra::IIRFilter<float> filter;
    filter.setType (11);
    filter.setFrequency (800.0f);
    filter.setGainFactor (static_cast<float> (A));
    filter.prepare (1, fs);
    juce::AudioBuffer<float> buffer (1, 8192);
    // A single 1 followed by zeros records the impulse response, from which the magnitudes are
    // computed. The buffer has to be long enough for the response to die away, or the cut-off tail
    // would distort the value at 0 Hz.
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    filter.process (juce::dsp::AudioBlock<float> (buffer));
    const plumora::test::ImpulseResponse ir ({ buffer.getReadPointer (0), buffer.getReadPointer (0) + 8192 });

    for (const auto& c : cases)
    {
        EXPECT_NEAR (ir.magnitudeDbAt (c.f, fs), c.expectedDb, 0.01) << c.what;
        // The filter was given no Q, so this also requires the tilt to use 1 / sqrt (2) when none
        // is set.
        EXPECT_NEAR (ir.magnitudeDbAt (c.f, fs), 20.0 * std::log10 (std::abs (tiltReference (c.f, 800.0, A, 0.70710677, fs))), 0.001) << c.what;
    }
}

TEST (IIRFilter, PassesAudioUntouchedUntilPrepared)
{
    vedra::IIRFilter<float> filter;
    filter.setType (5);
    auto buffer = noise (2, 128, 3);
    const juce::AudioBuffer<float> original (buffer);
    // The type is set but prepare is not called, so the samples must come back bit for bit.
    filter.process (juce::dsp::AudioBlock<float> (buffer));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (IIRFilter, SettingChangeIsDesignedAtTheNextBlockWithoutAllocation)
{
    vedra::IIRFilter<float> filter, reference;
    filter.setType (3);
    filter.prepare (1, fs);
    // Gets the final settings before prepare, and so shows what the changed filter must sound
    // like.
    reference.setType (5);
    reference.setFrequency (200.0f);
    reference.prepare (1, fs);

    auto a = noise (1, 512, 9);
    auto b = a;
    // Counts over the setters as well as the block that redesigns, and is read before the
    // reference runs.
    plumora::test::AllocationCounter counter;
    filter.setType (5);
    filter.setFrequency (200.0f);
    filter.process (juce::dsp::AudioBlock<float> (a));
    EXPECT_EQ (counter.getCount(), 0);
    reference.process (juce::dsp::AudioBlock<float> (b));
    // Exact equality is possible because the filter had processed nothing before the change: both
    // start from zero state.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << i;
}

TEST (IIRFilter, SameOutputWholeOrInRandomSplits)
{
    const auto input = noise (2, 5000, 13);
    // A new filter per run, so no state carries over from the first to the second. Within the
    // split run the state must carry across the cuts.
    const auto run = [&] (bool split)
    {
        vedra::IIRFilter<float> filter;
        filter.setType (9);
        filter.setGainFactor (3.0f);
        filter.prepare (2, fs);
        juce::AudioBuffer<float> buffer (input);
        juce::dsp::AudioBlock<float> block (buffer);
        if (split)
            plumora::test::RandomBlockSplitter (77, 300).process (block, [&] (const auto& b) { filter.process (b); });
        else
            filter.process (block);
        return buffer;
    };
    const auto whole = run (false), split = run (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (IIRCoefficients, TiltShelfMagnitudeMatchesDirectComplexEvaluation)
{
    struct Case { double fc, gain; };
    // A gain below 0 counts as 0. The denominator then becomes (1 + c)(1 - z1)^2, which is zero at
    // 0 Hz, so the frequencies below must stay above 0.
    const Case cases[] = { { 350.0, 0.5623413 }, { 575.0, 1.9952623 }, { 1.0, 2.0 } /* raised to 2 Hz */, { 800.0, -1.0 } /* A = 0 */ };

    for (const auto& c : cases)
    {
        const auto tilt = vedra::IIRCoefficients<double>::makeTiltShelf (c.fc, c.gain);
        for (const double f : { 10.0, 100.0, c.fc, 3000.0, 20000.0, 44000.0 })
        {
            const auto expected = std::abs (tiltReference (f, c.fc, std::max (0.0, c.gain), 1.0 / std::sqrt (2.0), 88200.0));
            // The absolute part covers magnitudes near zero, the relative part large ones: with A
            // = 0 and 800 Hz the value at 10 Hz is roughly 6400.
            EXPECT_NEAR (tilt.getMagnitudeForFrequency (f), expected, 1.0e-9 + 1.0e-9 * expected) << "tilt " << c.fc << " Hz, gain " << c.gain << ", at " << f << " Hz";
        }
    }

    // 44099 Hz lies just below the Nyquist frequency of 44100, and 0.5 Hz far below the crossover,
    // so the ends are nearly reached and the tolerance there is wider.
    const auto tilt = vedra::IIRCoefficients<double>::makeTiltShelf (575.0, 4.0);
    EXPECT_NEAR (tilt.getMagnitudeForFrequency (575.0), 1.0, 1.0e-9) << "1 at the crossover";
    EXPECT_NEAR (tilt.getMagnitudeForFrequency (44099.0), 4.0, 1.0e-3) << "A towards Nyquist";
    EXPECT_NEAR (tilt.getMagnitudeForFrequency (0.5), 0.25, 1.0e-3) << "1/A towards 0 Hz";
}

TEST (IIRCoefficients, MagnitudeOfAHandMadeSectionMatchesTheBiquadFormula)
{
    vedra::IIRCoefficients<double> section;
    section.numerator = { 0.2, 0.4, 0.2 };
    // Holds the two feedback terms; the leading 1 is implied. At 0 Hz the section gives 0.8 /
    // 0.75, about 1.067, and at 44100 Hz the numerator 0.2 - 0.4 + 0.2 cancels to 0, so the
    // tolerance is absolute.
    section.denominator = { -0.5, 0.25 };
    for (const double f : { 0.0, 1000.0, 22050.0, 44100.0 })
    {
        const auto w = 2.0 * M_PI * f / 88200.0;
        const auto z1 = std::polar (1.0, -w);
        const auto expected = std::abs ((0.2 + 0.4 * z1 + 0.2 * z1 * z1) / (1.0 - 0.5 * z1 + 0.25 * z1 * z1));
        EXPECT_NEAR (section.getMagnitudeForFrequency (f), expected, 1.0e-12) << f << " Hz";
    }
}
