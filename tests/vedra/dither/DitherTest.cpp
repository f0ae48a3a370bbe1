/*
 * Measures what a dithering requantiser does to known signals, for plain, high-pass and
 * noise-shaped dither. Some tests look at samples directly: exact zeros after long silence, the
 * clamp at full scale, and equal output for different block splits. The others take the error
 * signal, output minus input, and compare its power, correlation or spectrum with closed-form
 * values or with the response computed from the filter coefficients. That response is itself
 * checked against a separately computed hearing curve, so design and running quantiser are tested
 * apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "support/WelchSpectrum.h"
#include "vedra/dither/Dither.h"

namespace
{
/** The dither as the effect chain uses it: high-pass TPDF with auto-mute, unless a test says otherwise. */
vedra::Dither makeDither (int bits, vedra::Dither::Type type = vedra::Dither::highPassTpdf, double sampleRate = 44100.0)
{
    vedra::Dither dither;
    dither.prepare ({ sampleRate, 512, 2 });
    dither.setType (type);
    dither.setAutoMute (true);
    dither.setBitDepth (bits);
    return dither;
}

// Works in place and passes the whole buffer as one block, up to 262144 samples in these tests,
// although makeDither prepares for 512.
void process (vedra::Dither& dither, juce::AudioBuffer<float>& buffer)
{
    dither.process (juce::dsp::AudioBlock<float> (buffer));
}

/** Requantisation error y - x of one channel for a quiet random input (never below the mute threshold). */
std::vector<double> errorOf (vedra::Dither& dither, int numSamples, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (0.01f, 0.02f);
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * value (random));
    // Processing overwrites the buffer, so the input is copied first to have something to
    // subtract.
    auto input = buffer;
    process (dither, buffer);
    std::vector<double> error (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        error[static_cast<size_t> (i)] = (double) buffer.getSample (0, i) - input.getSample (0, i);
    return error;
}

/** The wanted noise shape in dB per bin 0..2048 of 0..fs/2: strength times the threshold of hearing
    (Terhardt), held at its 800 Hz value below, at most 32 dB over its minimum, less its mean. */
std::vector<double> shapeTarget (double fs, double strength)
{
    std::vector<double> curve (2049);
    for (size_t i = 0; i < curve.size(); ++i)
    {
        // The 20 Hz floor keeps bin 0 finite, since 0 to the power -0.8 is infinite.
        const auto kHz = std::max (20.0, i * 0.5 * fs / 2048.0) / 1000.0;
        curve[i] = 3.64 * std::pow (kHz, -0.8) - 6.5 * std::exp (-0.6 * (kHz - 3.3) * (kHz - 3.3)) + 0.001 * std::pow (kHz, 4.0);
    }
    // At 44100 Hz the corner is bin 74. The formula falls from about 83 dB at 20 Hz to about 4 dB
    // at 800 Hz, so taking the minimum with the corner value flattens the bins below it.
    const auto corner = static_cast<size_t> (std::lround (800.0 / (0.5 * fs) * 2048.0));
    for (size_t i = 0; i < corner; ++i)
        curve[i] = std::min (curve[i], curve[corner]);
    const auto lowest = *std::min_element (curve.begin(), curve.end());
    double mean = 0.0;
    // Each value is clipped and scaled in place before it enters the mean: 40 dB over the minimum
    // at strength 0.5 becomes 0.5 * 32 = 16 dB. Removing the mean then gives the target the same 0
    // dB average that the designs are tested for.
    for (auto& a : curve)
        mean += (a = strength * std::min (a - lowest, 32.0)) / 2049.0;
    for (auto& a : curve)
        a -= mean;
    return curve;
}

const vedra::Dither::Type ditherTypes[] = { vedra::Dither::tpdf, vedra::Dither::highPassTpdf, vedra::Dither::shapedTpdf };
} // namespace

TEST (Dither, DigitalSilenceBecomesExactlyZeroAfterTheSilenceLength)
{
    for (auto type : ditherTypes)
        for (int bits : { 16, 24 })
        {
            SCOPED_TRACE ("type " + std::to_string (type) + ", " + std::to_string (bits) + " bits");
            auto dither = makeDither (bits, type);
            const auto q = dither.getStep();
            const auto length = vedra::Dither::silenceLengthSamples;

            // TPDF noise stays within one LSB either side; shaping adds at most the fed-back errors (2 LSB each).
            auto bound = 1.0f;
            // makeDither selects no design, so this bound relies on design 1 being the one in use.
            // Coefficient magnitudes adding up to 3 would allow 1 + 2 * 3 = 7 LSB.
            if (type == vedra::Dither::shapedTpdf)
                for (auto c : dither.getDesign (1).getCoefficients())
                    bound += 2.0f * std::abs (c);

            // Left: silence, one loud sample, silence again. Right: a steady quiet tone that never mutes.
            juce::AudioBuffer<float> buffer (2, 3 * length);
            buffer.clear();
            // Leaves 1000 muted samples to check before the loud one. The second silence then
            // mutes at 2 * length + 1001, so length must exceed 1001 for the last check on the
            // left channel to have samples within the buffer.
            const auto restart = length + 1000;
            buffer.setSample (0, restart, 0.5f);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (1, i, 0.25f * std::sin (0.01f * i));
            process (dither, buffer);

            const auto* left = buffer.getReadPointer (0);
            int dithered = 0;
            for (int i = 0; i < length; ++i)
            {
                ASSERT_LE (std::abs (left[i]), std::floor (bound + 0.5f) * q) << "sample " << i << ": dither above " << bound << " LSB";
                dithered += left[i] != 0.0f;
            }
            // Plain TPDF noise on silence rounds to a non-zero step for about one sample in four,
            // so a tenth is a loose lower limit.
            EXPECT_GT (dithered, length / 10) << "silence must be dithered until the silence length";
            for (int i = length; i < restart; ++i)
                ASSERT_EQ (left[i], 0.0f) << "sample " << i << " after " << length << " silent samples";

            int ditheredAgain = 0;
            // Counting starts after the loud sample, which is non-zero with or without dither and
            // is not part of the new silence.
            for (int i = restart + 1; i < restart + 1 + length; ++i)
                ditheredAgain += left[i] != 0.0f;
            EXPECT_GT (ditheredAgain, length / 10) << "a non-silent sample must restart the dither";
            for (int i = restart + 1 + length; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (left[i], 0.0f) << "sample " << i << " after the second silence";

            int rightChanged = 0;
            // The reference is the tone rounded without dither. A muted or undithered right
            // channel would match it and leave the count near zero or fail to differ in the
            // expected way, so only differing samples are counted.
            for (int i = 2 * length; i < buffer.getNumSamples(); ++i)
                rightChanged += buffer.getSample (1, i) != std::round (0.25f * std::sin (0.01f * i) / q) * q;
            EXPECT_GT (rightChanged, length / 10) << "the other channel keeps its dither";
        }
}

TEST (Dither, FullScaleClampsAtOneLsbBelowOne)
{
    for (auto type : ditherTypes)
        for (int bits : { 16, 24 })
        {
            auto dither = makeDither (bits, type);
            juce::AudioBuffer<float> buffer (2, 10000);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                buffer.setSample (0, i, 1.0f);
                buffer.setSample (1, i, -1.0f);
            }
            process (dither, buffer);
            const auto range0 = buffer.findMinMax (0, 0, buffer.getNumSamples());
            const auto range1 = buffer.findMinMax (1, 0, buffer.getNumSamples());
            // Equality needs at least one sample to reach the ceiling, not just stay under it. The
            // negative side is only bounded, because -1 is itself a valid code.
            EXPECT_EQ (range0.getEnd(), 1.0f - dither.getStep()) << "type " << type << ", " << bits << " bits";
            EXPECT_GE (range1.getStart(), -1.0f) << "type " << type << ", " << bits << " bits";
        }
}

TEST (Dither, TpdfNoiseHasTheClosedFormPowerAndCorrelation)
{
    // TPDF dither of two uniform values plus rounding: error power q^2/4. The high-pass kind uses the
    // difference of successive values, so its error has lag-1 correlation -1/3: a spectrum rising with
    // frequency, (1 + 4 sin^2(w/2)) / 3 of the white level.
    struct Case { vedra::Dither::Type type; double expectedCorrelation; double highOverLowDb; };
    // Each uniform value has variance q^2/12 and so has the rounding, which adds up to q^2/4.
    // Successive high-pass values share one uniform value with opposite sign, so their covariance
    // is -q^2/12, a third of the power. Averaging the rising spectrum over the two bands used
    // below gives a ratio of about 4.8, or 6.8 dB.
    const Case cases[] = { { vedra::Dither::tpdf, 0.0, 0.0 }, { vedra::Dither::highPassTpdf, -1.0 / 3.0, 6.8 } };
    for (const auto& c : cases)
    {
        auto dither = makeDither (16, c.type);
        const auto q = (double) dither.getStep();
        const auto error = errorOf (dither, 1 << 18, 1u);
        double power = 0.0, lag1 = 0.0;
        for (size_t i = 1; i < error.size(); ++i)
        {
            power += error[i] * error[i];
            lag1 += error[i] * error[i - 1];
        }
        EXPECT_NEAR (power / (error.size() - 1) / (q * q), 0.25, 0.01) << "type " << c.type;
        EXPECT_NEAR (lag1 / power, c.expectedCorrelation, 0.01) << "type " << c.type;

        const auto spectrum = plumora::test::WelchSpectrum::measure (error, 10);
        // The bands are 3050 and 2000 Hz wide, yet white noise is expected to give 0 dB, so
        // bandPower has to be an average over its band and not a sum.
        const auto rise = 10.0 * std::log10 (plumora::test::WelchSpectrum::bandPower (spectrum, 44100.0, 19000.0, 22050.0)
                                             / plumora::test::WelchSpectrum::bandPower (spectrum, 44100.0, 0.0, 2000.0));
        EXPECT_NEAR (rise, c.highOverLowDb, 0.5) << "type " << c.type << ": high band over low band in dB";
    }
}

TEST (Dither, NoiseShapingDesignsFollowTheThresholdOfHearing)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto dither = makeDither (16, vedra::Dither::shapedTpdf, fs);
        for (int index = 0; index < vedra::Dither::numDesigns; ++index)
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz, design " + std::to_string (index));
            const auto& c = dither.getDesign (index).getCoefficients();
            auto shapingDb = [&] (double hz)
            {
                std::complex<double> a (1.0, 0.0);
                // Coefficient k weighs the error made k + 1 samples earlier, hence the exponent. A
                // single coefficient of 0.5 would give |1 - 0.5|, about -6 dB, at 0 Hz and 1.5,
                // about +3.5 dB, at fs/2.
                for (size_t k = 0; k < c.size(); ++k)
                    a -= (double) c[k] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / fs * (k + 1.0));
                return 20.0 * std::log10 (std::abs (a));
            };

            // Minimum phase: the log of the noise gain averages to 0 dB, so the loop is stable and
            // the noise is only moved between bands.
            double meanDb = 0.0;
            const int points = 4096;
            // Sampling at the middle of each of the 4096 steps weighs them equally and avoids the
            // end points 0 and fs/2.
            for (int i = 0; i < points; ++i)
                meanDb += shapingDb ((i + 0.5) * 0.5 * fs / points) / points;
            EXPECT_NEAR (meanDb, 0.0, 0.05);

            // The noise follows strength x the threshold-of-hearing curve (flat below 800 Hz, at most
            // 32 dB above its minimum, around its mean) as closely as nine coefficients can.
            const auto strength = vedra::Dither::designStrengths[static_cast<size_t> (index)];
            const auto target = shapeTarget (fs, strength);
            double worst = 0.0;
            for (size_t i = 16; i < target.size(); i += 16)
            {
                const auto hz = i * 0.5 * fs / 2048.0;
                // The upper limit is 19845 Hz at 44100 Hz and 20000 Hz at the two higher rates, so
                // deviations close to fs/2 do not count.
                if (hz > 200.0 && hz < std::min (20000.0, 0.45 * fs))
                    worst = std::max (worst, std::abs (shapingDb (hz) - target[i]));
            }
            // At 96000 Hz the same number of coefficients has to cover about twice the bandwidth,
            // so the fit is allowed to be coarser.
            EXPECT_LT (worst, fs > 50000.0 ? 6.5 : 4.0) << "largest deviation from the target curve in dB";

            // The running quantiser produces the designed shape.
            dither.setDesignIndex (index);
            // One dither object serves all designs in turn, so it is reset before the next one is
            // measured.
            dither.reset();
            const auto spectrum = plumora::test::WelchSpectrum::measure (errorOf (dither, 1 << 17, 2u), 10);
            const auto q = (double) dither.getStep();
            for (double hz : { 1000.0, 3500.0, 8000.0, 12000.0, 16000.0 })
            {
                // Dividing by q^2/4, the error power of unshaped TPDF, puts 0 dB at the white
                // level: a band power of q^2 reads as about 6 dB.
                const auto measuredDb = 10.0 * std::log10 (plumora::test::WelchSpectrum::bandPower (spectrum, fs, hz - 300.0, hz + 300.0) / (q * q / 4.0));
                EXPECT_NEAR (measuredDb, shapingDb (hz), 1.0) << "noise at " << hz << " Hz against the designed shape";
            }
        }
    }
}

TEST (Dither, SameOutputInAnyBlockSplitAndNoAllocation)
{
    for (auto type : ditherTypes)
    {
        auto first = makeDither (16, type);
        auto second = makeDither (16, type);
        juce::AudioBuffer<float> whole (2, 20000);
        std::mt19937 random (8);
        std::uniform_real_distribution<float> value (-0.1f, 0.1f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                whole.setSample (c, i, value (random));
        auto split = whole;
        {
            plumora::test::AllocationCounter counter;
            // second is left as makeDither returned it, so the comparison below also demands that
            // a reset and a repeated bit depth bring first back to the same starting state.
            first.reset();
            first.setBitDepth (16);
            process (first, whole);
            EXPECT_EQ (counter.getCount(), 0) << "reset, settings or process allocated";
        }
        plumora::test::RandomBlockSplitter (3, 600).process (juce::dsp::AudioBlock<float> (split), [&] (const juce::dsp::AudioBlock<float>& b) { second.process (b); });
        // Exact equality means the noise may depend on channel and sample position only. One
        // generator drawn from channel by channel within each block would hand out its values in
        // another order once the signal is split.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (c, i), split.getSample (c, i)) << "type " << type << ", channel " << c << ", sample " << i;
    }
}
