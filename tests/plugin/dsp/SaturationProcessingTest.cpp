/*
 * Checks a saturation stage against its own drive law, its loudness make-up, its harmonic content
 * and its behaviour while another thread calibrates it. Most tests share one path: build a stage
 * for a character's type, prepare it for a rate, set a linear drive gain, process a buffer in
 * place, then measure the result against the untouched input. Loudness comparisons use noise and
 * an independent meter, while spectra use a sine and single-bin amplitudes. Preparing comes before
 * setting the drive and processing throughout.
 */
#include <gtest/gtest.h>

#include <thread>

#include "plugin/dsp/SaturationProcessing.h"
#include "support/AllocationCounter.h"
#include "support/ReferenceLoudnessMeter.h"
#include "support/TestSignals.h"
#include "support/SingleBinDft.h"

using plumora::test::ReferenceLoudnessMeter;
using plumora::test::TestSignals;

namespace
{
// The signal is taken by value, so a caller can run the same input through several amounts. The
// block only refers to those samples, so processing in place fills the buffer that is returned.
// The stage must already be prepared, and the reset keeps one measurement from carrying over into
// the next.
juce::AudioBuffer<float> process (SaturationProcessing& stage, float harmonics, int character, juce::AudioBuffer<float> signal)
{
    stage.setDriveParameter (SaturationProcessing::getDriveLaw (character, harmonics).getDriveGain());
    stage.reset();
    juce::dsp::AudioBlock<float> block (signal);
    stage.process (block);
    return signal;
}

/** Stereo noise, each channel at the loudness the stage is calibrated at (-9.7 LUFS). */
juce::AudioBuffer<float> noiseAtCalibrationLevel (double rate, juce::int64 seed)
{
    // Integrated loudness is gated in 400 ms blocks, so 0.6 s is long enough to hold whole blocks
    // at any rate: 28800 samples at 48 kHz, 230400 at 384 kHz.
    auto noise = TestSignals::whiteNoise (1.0f, static_cast<int> (0.6 * rate), 2, seed);
    ReferenceLoudnessMeter::normaliseEachChannel (noise, rate, -9.7);
    return noise;
}
} // namespace

TEST (SaturationProcessing, DriveLawOfTheThreeCharacters)
{
    struct Case
    {
        const char* what;
        int character;
        float harmonics, driveDb, emphasisDb;
    };
    // Drive runs linearly in dB with the amount. For GRIT at 10 % that is 6.336 + 0.1 * (31.68 -
    // 6.336) = 8.87 dB. An index outside the characters, on either side, must give 0 dB for both
    // values, hence a drive gain of 1.
    const Case cases[] = {
        { "GRIT at 0", SaturationProcessing::grit, 0.0f, 6.336f, -5.0f },
        { "GRIT at 10 %: emphasis floor", SaturationProcessing::grit, 0.1f, 8.87f, -5.0f },
        { "GRIT at 100 %", SaturationProcessing::grit, 1.0f, 31.68f, -6.6f },
        { "PURE at 0: emphasis floor", SaturationProcessing::pure, 0.0f, 11.88f, -4.0f },
        { "PURE at 100 %", SaturationProcessing::pure, 1.0f, 25.2f, -5.6f },
        { "WARM at 0: emphasis floor", SaturationProcessing::warm, 0.0f, 15.84f, -5.0f },
        { "WARM at 100 %", SaturationProcessing::warm, 1.0f, 31.68f, -6.6f },
        { "past the last character", SaturationProcessing::numCharacters, 0.5f, 0.0f, 0.0f },
        { "negative character", -1, 0.5f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto law = SaturationProcessing::getDriveLaw (c.character, c.harmonics);
        EXPECT_NEAR (law.driveDb, c.driveDb, 0.01f) << c.what;
        EXPECT_NEAR (law.emphasisDb, c.emphasisDb, 0.01f) << c.what;
        // The tolerance is relative because the gains span a wide range: 31.68 dB is a factor of
        // about 38, so 0.1 % allows roughly 0.04 there and 0.001 at unity.
        EXPECT_NEAR (law.getDriveGain(), std::pow (10.0f, c.driveDb / 20.0f), 1e-3f * law.getDriveGain()) << c.what;
    }
    // The character index is not the type number the constructor takes, so stages are built
    // through this mapping.
    EXPECT_EQ (SaturationProcessing::getTypeForCharacter (SaturationProcessing::grit), 2);
    EXPECT_EQ (SaturationProcessing::getTypeForCharacter (SaturationProcessing::pure), 3);
    EXPECT_EQ (SaturationProcessing::getTypeForCharacter (SaturationProcessing::warm), 4);
    EXPECT_EQ (SaturationProcessing::getTypeForCharacter (SaturationProcessing::numCharacters), 0) << "pass-through";
}

TEST (SaturationProcessing, EachCharacterHoldsLoudnessAcrossHarmonicsAtTheChainRates)
{
    const double hostRate = 48000.0;
    const float harmonicsAmounts[] = { 0.0f, 0.1f, 0.25f, 0.4f, 0.6f, 0.8f, 1.0f };
    for (int character = 0; character < SaturationProcessing::numCharacters; ++character)
    {
        SaturationProcessing stage (SaturationProcessing::getTypeForCharacter (character));
        for (int factor : { 1, 2, 4, 8 })
        {
            const double rate = hostRate * factor;
            // The same stage is prepared again for each rate. The block size given here is far
            // below what follows: at factor 1 the helper passes all 28800 samples in one call to a
            // stage prepared for 512.
            stage.prepare (rate, 512 * factor, 2);
            const auto input = noiseAtCalibrationLevel (rate, 40 + factor);
            // Measured, not assumed to be -9.7: that level holds per channel, and the stereo
            // reading sums the channel powers, which puts it about 3 dB higher.
            const double inputLufs = ReferenceLoudnessMeter::integratedLufs (input, rate);
            for (float h : harmonicsAmounts)
            {
                const double outputLufs = ReferenceLoudnessMeter::integratedLufs (process (stage, h, character, input), rate);
                EXPECT_NEAR (outputLufs, inputLufs, 0.5) << SaturationProcessing::characters[character].name << " at " << rate << " Hz, HARMONICS "
                                                         << h * 100 << " %: output " << outputLufs << " LUFS against input "
                                                         << inputLufs << " LUFS";
            }
        }
    }
}

TEST (SaturationProcessing, EachCharacterHoldsLoudnessOverTheWholeCalibratedDriveRange)
{
    // Between and on the 5 dB sweep points, from -60 to +60 dB, beyond what HARMONICS reaches.
    const double rate = 96000.0;
    const auto input = noiseAtCalibrationLevel (rate, 77);
    const double inputLufs = ReferenceLoudnessMeter::integratedLufs (input, rate);
    for (int character = 0; character < SaturationProcessing::numCharacters; ++character)
    {
        SaturationProcessing stage (SaturationProcessing::getTypeForCharacter (character));
        stage.prepare (rate, 4096, 2);
        // The .5 values lie midway between sweep points, for example -47.5 between -50 and -45;
        // -60, 0 and 60 lie on them.
        for (float driveDb : { -60.0f, -47.5f, -22.5f, -2.5f, 0.0f, 12.5f, 27.5f, 42.5f, 57.5f, 60.0f })
        {
            auto output = input;
            // The parameter is a linear gain, so this range runs from 0.001 to 1000.
            stage.setDriveParameter (std::pow (10.0f, driveDb / 20.0f));
            stage.reset();
            stage.process (juce::dsp::AudioBlock<float> (output));
            const double outputLufs = ReferenceLoudnessMeter::integratedLufs (output, rate);
            EXPECT_NEAR (outputLufs, inputLufs, 0.5) << SaturationProcessing::characters[character].name << " at drive " << driveDb << " dB: output "
                                                     << outputLufs << " LUFS against input " << inputLufs << " LUFS";
        }
    }
}

TEST (SaturationProcessing, EachCharacterHasItsOwnHarmonicSpectrum)
{
    // A sine near the calibration level; harmonics 2..9 against the fundamental. GRIT (antiparallel
    // diodes) is symmetric and odd only with the third on top; PURE is ruled by the second; WARM sits
    // between, with far more odd content than PURE at every amount.
    const double rate = 96000.0, f0 = 200.0;
    const auto sine = TestSignals::sine (f0, 0.5f, rate, static_cast<int> (rate));
    // One period is 480 samples, so the 76800 left after settling hold 160 cycles, and each
    // harmonic also completes whole cycles. Otherwise the strong fundamental would leak into the
    // bins of weak harmonics.
    const int settle = static_cast<int> (0.2 * rate), n = sine.getNumSamples() - settle; // whole cycles

    for (float h : { 0.0f, 0.5f, 1.0f })
    {
        double evenToOddDb[SaturationProcessing::numCharacters] = {};
        int dominant[SaturationProcessing::numCharacters] = {};
        juce::String spectra;
        for (int character = 0; character < SaturationProcessing::numCharacters; ++character)
        {
            SaturationProcessing stage (SaturationProcessing::getTypeForCharacter (character));
            stage.prepare (rate, 1024, 1);
            const auto out = process (stage, h, character, sine);
            const auto* x = out.getReadPointer (0, settle);
            const double fundamental = plumora::test::singleBinAmplitude (x, n, f0, rate);
            double even = 0.0, odd = 0.0, strongest = 0.0;
            spectra << SaturationProcessing::characters[character].name << ":";
            for (int k = 2; k <= 9; ++k)
            {
                const double a = plumora::test::singleBinAmplitude (x, n, k * f0, rate) / fundamental;
                (k % 2 == 0 ? even : odd) += a * a;
                if (a > strongest)
                {
                    strongest = a;
                    dominant[character] = k;
                }
                spectra << " H" << k << " " << juce::String (20.0 * std::log10 (a + 1e-30), 1);
            }
            spectra << " dB; ";
            // The tiny offsets keep the logarithm finite when a sum is zero. With no even content
            // and an odd power of 0.01 the result is about -280 dB, and with neither it is 0 dB.
            evenToOddDb[character] = 10.0 * std::log10 ((even + 1e-30) / (odd + 1e-30));
        }
        SCOPED_TRACE (("HARMONICS " + juce::String (h * 100.0f) + " %: " + spectra).toStdString());
        EXPECT_EQ (dominant[SaturationProcessing::grit], 3);
        EXPECT_EQ (dominant[SaturationProcessing::pure], 2);
        EXPECT_LT (evenToOddDb[SaturationProcessing::grit], -100.0) << "GRIT must be odd only";
        EXPECT_GT (evenToOddDb[SaturationProcessing::warm], -20.0) << "WARM must carry even harmonics";
        EXPECT_GT (evenToOddDb[SaturationProcessing::pure], evenToOddDb[SaturationProcessing::warm] + 10.0)
            << "PURE must be far more even than WARM";
    }
}

TEST (SaturationProcessing, CalibrationNeverTouchesTheRunningState)
{
    const double rate = 96000.0;
    const auto signal = TestSignals::musicLike (rate, 20000, 2, 21);
    for (int character = 0; character < SaturationProcessing::numCharacters; ++character)
    {
        SaturationProcessing undisturbed (SaturationProcessing::getTypeForCharacter (character));
        SaturationProcessing disturbed (SaturationProcessing::getTypeForCharacter (character));
        auto a = signal, b = signal;
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        for (auto* s : { &undisturbed, &disturbed })
        {
            s->prepare (rate, 10000, 2);
            s->setDriveParameter (SaturationProcessing::getDriveLaw (character, 0.7f).getDriveGain());
        }
        // Both stages take the first half as one identical block, so their running states match
        // before the calibration starts.
        auto firstA = blockA.getSubBlock (0, 10000), firstB = blockB.getSubBlock (0, 10000);
        undisturbed.process (firstA);
        disturbed.process (firstB);

        // An owner calibrating ahead for another rate while the audio runs.
        std::thread calibration ([&] { disturbed.calibrate (2.0 * rate); });
        auto restA = blockA.getSubBlock (10000), restB = blockB.getSubBlock (10000);
        undisturbed.process (restA);
        // A hundred short calls give the calibration many chances to fall between or during them.
        // The other stage takes the same half in one call, so the result must not depend on block
        // size either.
        for (size_t start = 0; start < restB.getNumSamples(); start += 100)
            disturbed.process (restB.getSubBlock (start, 100));
        // Joined before any assertion, since a failing ASSERT returns early and destroying a
        // joinable thread terminates the program.
        calibration.join();
        // Without this, the comparison would also pass if the calibration had done nothing.
        ASSERT_TRUE (disturbed.isCalibratedFor (2.0 * rate));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << SaturationProcessing::characters[character].name << ", channel " << ch << ", sample " << i;
    }
}

TEST (SaturationProcessing, OtherTypesPassTheModelStageThroughAndProcessingDoesNotAllocate)
{
    const double rate = 48000.0;
    const auto input = noiseAtCalibrationLevel (rate, 3);
    for (int type : { 0, 1, 6 })
    {
        SaturationProcessing stage (type);
        stage.prepare (rate, 512, 2);
        auto output = input;
        juce::dsp::AudioBlock<float> block (output);
        // Created after preparing and copying, which may allocate, so that the count covers the
        // process call.
        plumora::test::AllocationCounter allocations;
        stage.process (block);
        EXPECT_EQ (allocations.getCount(), 0) << "type " << type;
        if (type == 1)
        {
            EXPECT_NEAR (output.getSample (0, 100),
                         std::tanh (input.getSample (0, 100)) * stage.getSmoother().getSingleCompensation(), 1e-6f)
                << "tanh with its make-up";
            // A tanh bends the waveform, so the unity check is left to types 0 and 6. Its 0.1 %
            // margin is about 0.009 dB, and the added 1e-7 covers samples near zero.
            continue;
        }
        // Drive 1 into no model: the make-up measured at 0 dB is unity.
        for (int i = 0; i < input.getNumSamples(); i += 101)
            ASSERT_NEAR (output.getSample (1, i), input.getSample (1, i), 1e-3f * std::abs (input.getSample (1, i)) + 1e-7f)
                << "type " << type << ", sample " << i;
    }
}
