/*
 * Checks a drive stage whose loudness change is undone by a make-up gain read from a curve
 * measured beforehand. Small test stages supply the shaping and write the sweep range into the
 * base class's calibration settings in their constructors; prepare or calibrate then measures the
 * curve, and process applies drive, shaping and make-up in that order. The tests read the curve,
 * the ramp length and the current make-up through the smoother and compare them with the audio. A
 * new drive starts a ramp and reset ends it at once, so a test that wants a settled drive sets it
 * first and then resets.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "support/ReferenceLoudnessMeter.h"
#include "support/TestSignals.h"
#include "vedra/drive/GainCompensatedProcessor.h"

using plumora::test::ReferenceLoudnessMeter;
using plumora::test::TestSignals;

namespace
{
/** A memoryless tanh, or the identity (a linear stage whose make-up must be exactly 1 / drive). */
class TestDrive final : public vedra::GainCompensatedProcessor
{
public:
    // The sweep settings must be in place before prepare or calibrate reads them, hence in the
    // constructor. The defaults give 25 sweep points: -60 to 60 dB in steps of 5.
    explicit TestDrive (bool saturate = true, float minimumDb = -60.0f, float maximumDb = 60.0f, float stepDb = 5.0f)
        : saturating (saturate)
    {
        calibration.minimumDrive = minimumDb;
        calibration.maximumDrive = maximumDb;
        calibration.driveStep = stepDb;
        // The same level the loudness test feeds in. A tanh's make-up depends on its input level,
        // so the two values have to move together.
        calibration.targetLufs = -9.7f;
    }

    // One entry per call of prepareForCompensationCalculus. It has no lock: the test joins the
    // preparing thread before it reads the list.
    std::vector<std::thread::id> calibrationThreads;

private:
    void shape (const juce::dsp::AudioBlock<float>& block) const noexcept
    {
        if (! saturating)
            return;
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* x = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                x[i] = std::tanh (x[i]);
        }
    }

    // Playback and calibration run the same stateless function, so the measured make-up applies
    // exactly to what is played and neither path can disturb the other.
    void processRegular (const juce::dsp::AudioBlock<float>& block) noexcept override { shape (block); }
    void processForCompensationCalculus (const juce::dsp::AudioBlock<float>& block) noexcept override { shape (block); }
    void resetForCompensationCalculus() noexcept override {}
    void prepareForCompensationCalculus (double, int) override { calibrationThreads.push_back (std::this_thread::get_id()); }

    bool saturating;
};

// Amplitude decibels: 20 dB gives 10, -60 dB gives 0.001 and 6 dB about 1.995.
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

/** Noise whose every channel, measured alone, has the given loudness. */
juce::AudioBuffer<float> noiseAtLoudness (double rate, float lufs, int numChannels, juce::int64 seed)
{
    auto noise = TestSignals::whiteNoise (1.0f, static_cast<int> (rate), numChannels, seed);
    ReferenceLoudnessMeter::normaliseEachChannel (noise, rate, lufs);
    return noise;
}

/** Output with the drive settled at driveDb (the smoother snapped by reset). */
juce::AudioBuffer<float> processSettled (vedra::GainCompensatedProcessor& p, float driveDb, juce::AudioBuffer<float> signal)
{
    // The order matters: reset snaps the smoother to the drive just set. Without it the start of
    // the output would still be ramping from the previous drive. The signal is taken by value, so
    // the caller's input survives the in-place processing and can be reused for the next drive.
    p.setDriveParameter (dbToGain (driveDb));
    p.reset();
    juce::dsp::AudioBlock<float> block (signal);
    p.process (block);
    return signal;
}
} // namespace

TEST (GainCompensatedProcessor, HoldsLoudnessOverTheCalibratedDriveRange)
{
    const double rate = 48000.0;
    TestDrive drive;
    drive.prepare (rate, 1024, 2);
    // A different noise from the calibration's, and stereo where calibration is mono. The make-up of a
    // non-linear stage holds at the level it was measured at, so each channel sits at the target.
    const auto input = noiseAtLoudness (rate, -9.7f, 2, 99);
    // Measured rather than taken as -9.7: LUFS adds up the power of the channels, so two channels
    // at -9.7 read about 3 dB higher.
    const double inputLufs = ReferenceLoudnessMeter::integratedLufs (input, rate);

    // With a 5 dB step, -60, -20, 0, 25 and 60 are sweep points, while -42.5, -7.5, 2.5, 12.5 and
    // 47.5 lie midway between two points, where the make-up comes from interpolation.
    for (float driveDb : { -60.0f, -42.5f, -20.0f, -7.5f, 0.0f, 2.5f, 6.0f, 12.5f, 18.0f, 25.0f, 31.7f, 47.5f, 60.0f })
    {
        const auto output = processSettled (drive, driveDb, input);
        const double outputLufs = ReferenceLoudnessMeter::integratedLufs (output, rate);
        EXPECT_NEAR (outputLufs, inputLufs, 0.5) << "drive " << driveDb << " dB: output " << outputLufs
                                                  << " LUFS against input " << inputLufs << " LUFS";
    }
}

TEST (GainCompensatedProcessor, DrivesOutsideTheCalibratedRangeUseTheEndGains)
{
    TestDrive drive (true, 0.0f, 24.0f, 6.0f);
    drive.prepare (48000.0, 512, 1);
    const auto& curve = drive.getSmoother().getCurve();
    // Fatal on failure, because the cases below index points 0 and 4.
    ASSERT_EQ (curve.getNumPoints(), 5) << "0, 6, 12, 18 and 24 dB";

    const auto input = TestSignals::sine (440.0, 0.3f, 48000.0, 512);
    struct Case
    {
        const char* what;
        float driveDb;
        int endPoint;
    };
    // As gains these are 0.1 and 100, while the curve runs from 1 to about 15.8, so both fall well
    // off its ends.
    const Case cases[] = { { "below the range", -20.0f, 0 }, { "above the range", 40.0f, 4 } };
    for (const auto& c : cases)
    {
        const auto output = processSettled (drive, c.driveDb, input);
        const float makeUp = curve.getPoint (c.endPoint).y;
        // Exact equality: the end point's value has to be held as it is, not extrapolated.
        EXPECT_EQ (drive.getSmoother().getSingleCompensation(), makeUp) << c.what;
        // Rebuilds the signal path by hand: the drive goes in before the tanh at its full value,
        // even outside the range, and just the make-up is held at the end gain.
        for (int i = 0; i < input.getNumSamples(); i += 37)
            ASSERT_NEAR (output.getSample (0, i), std::tanh (input.getSample (0, i) * dbToGain (c.driveDb)) * makeUp, 1e-5f)
                << c.what << " at sample " << i;
    }
}

TEST (GainCompensatedProcessor, LinearStageIsMadeUpByTheInverseDriveAtTheSweepPoints)
{
    TestDrive drive (false, -12.0f, 12.0f, 6.0f);
    drive.prepare (44100.0, 256, 1);
    const auto& curve = drive.getSmoother().getCurve();
    ASSERT_EQ (curve.getNumPoints(), 5);
    // For a linear stage x * y must be 1, which is 0 dB: a drive of 0.5 needs a make-up of 2. This
    // is checked at the points alone, since a curve interpolated between them need not follow 1 /
    // x.
    for (int i = 0; i < curve.getNumPoints(); ++i)
        EXPECT_NEAR (20.0 * std::log10 (curve.getPoint (i).x * curve.getPoint (i).y), 0.0, 0.01)
            << "point " << i << ": drive x make-up, in dB";
}

TEST (GainCompensatedProcessor, DriveRampLastsFloorOfFiftyMillisecondsWithPerSampleMakeUp)
{
    for (double rate : { 44100.0, 22050.0, 96000.0 })
    {
        const int rampSamples = static_cast<int> (std::floor (0.05 * rate)); // 2205, 1102 (not 1103), 4800
        TestDrive drive (false, -12.0f, 12.0f, 6.0f);
        const int blockSize = 100;
        drive.prepare (rate, blockSize, 2);
        ASSERT_EQ (drive.getSmoother().getRampLengthSamples(), rampSamples) << rate << " Hz";

        // From 0 dB to 9 dB, a gain of about 2.818. The end lies between the sweep points at 6 and
        // 12 dB, so the settled make-up is an interpolated one too.
        const float from = 1.0f, to = dbToGain (9.0f);
        const auto& curve = drive.getSmoother().getCurve();

        // A constant 1 through the identity shows drive x make-up; with make-up off, the drive alone.
        const int total = rampSamples + 3 * blockSize;
        std::vector<float> withMakeUp, driveOnly;
        for (bool makeUpOn : { true, false })
        {
            // Setting the start drive and resetting puts the smoother exactly at 1; setting the
            // target afterwards starts the ramp. The second pass needs this as much as the first,
            // which left the drive at the target.
            drive.reset();
            drive.setDriveParameter (from);
            drive.reset();
            drive.setDriveParameter (to);
            drive.setCompensationEnabled (makeUpOn);
            auto& out = makeUpOn ? withMakeUp : driveOnly;
            // Whole blocks are run, so the vectors may end up longer than total. At 44.1 kHz total
            // is 2505, the last block starts at 2500 and 2600 values are stored; the checks below
            // stop at total.
            for (int start = 0; start < total; start += blockSize)
            {
                juce::AudioBuffer<float> ones (2, blockSize);
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, blockSize);
                juce::dsp::AudioBlock<float> block (ones);
                drive.process (block);
                // A block that holds even the tail of the ramp counts as ramping. At 44.1 kHz the
                // ramp of 2205 samples ends inside the block at 2200, so the block at 2300 is the
                // first settled one; at 96 kHz it is the block at 4800. A negative single
                // compensation is the sign that no one gain fits the whole block. This must hold
                // with the make-up switched off as well.
                const bool ramping = start < rampSamples;
                EXPECT_EQ (drive.getSmoother().getSingleCompensation() < 0.0f, ramping)
                    << rate << " Hz, block at " << start << ": per-sample make-up only while ramping";
                for (int i = 0; i < blockSize; ++i)
                {
                    ASSERT_EQ (ones.getSample (0, i), ones.getSample (1, i)) << "both channels move together";
                    out.push_back (ones.getSample (0, i));
                }
            }
        }
        drive.setCompensationEnabled (true);

        // The first output sample already carries one step, so the target is reached at index
        // rampSamples - 1 and the sample before it is one step short. At 44.1 kHz a step is about
        // 0.0008, well above the tolerance of 0.0001, so a ramp one sample too short or too long
        // is caught.
        const float step = (to - from) / static_cast<float> (rampSamples);
        EXPECT_NE (driveOnly[static_cast<size_t> (rampSamples - 2)], to) << rate << " Hz: ramp ended early";
        EXPECT_NEAR (driveOnly[static_cast<size_t> (rampSamples - 2)], to - step, 1e-4f) << rate << " Hz";
        for (int i = rampSamples - 1; i < total; ++i)
            ASSERT_EQ (driveOnly[static_cast<size_t> (i)], to) << rate << " Hz: settled from sample " << rampSamples - 1;
        for (int i = 0; i < total; ++i)
        {
            // The drive-only pass gives the smoothed drive of this very sample. A make-up looked
            // up one sample early or late would differ by far more than the few units in the last
            // place that ASSERT_FLOAT_EQ allows.
            const float d = driveOnly[static_cast<size_t> (i)];
            ASSERT_FLOAT_EQ (withMakeUp[static_cast<size_t> (i)], d * curve.getValue (d))
                << rate << " Hz, sample " << i << ": make-up read at the same smoothed drive";
        }
    }
}

TEST (GainCompensatedProcessor, SameOutputWholeOrInRandomPiecesWithoutAllocation)
{
    const double rate = 48000.0;
    TestDrive whole, pieces;
    whole.prepare (rate, 700, 2);
    pieces.prepare (rate, 700, 2);
    auto signal = TestSignals::musicLike (rate, 12000, 2, 3);
    auto split = signal;

    // No reset follows, so the ramp towards 20 dB, 2400 samples at 48 kHz, runs inside the
    // compared audio and is itself cut at random places.
    for (auto* p : { &whole, &pieces })
        p->setDriveParameter (dbToGain (20.0f));

    juce::dsp::AudioBlock<float> wholeBlock (signal);
    whole.process (wholeBlock); // longer than the prepared block: handled in pieces inside

    plumora::test::RandomBlockSplitter splitter (5, 700);
    // Built before the counter starts, so that wrapping the lambda cannot be counted as an
    // allocation of process.
    const plumora::test::RandomBlockSplitter::Process processPiece = [&] (const juce::dsp::AudioBlock<float>& piece)
    { pieces.process (piece); };
    plumora::test::AllocationCounter allocations;
    splitter.process (juce::dsp::AudioBlock<float> (split), processPiece);
    EXPECT_EQ (allocations.getCount(), 0);

    // Bit-exact, ramp included: the smoother must advance by samples and not by blocks, and the
    // two separately calibrated curves must be identical.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ (signal.getSample (ch, i), split.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (GainCompensatedProcessor, CalibratesOncePerRateAndOnlyOnTheCallingThread)
{
    TestDrive drive (true, -12.0f, 12.0f, 6.0f);

    std::thread preparing ([&] { drive.calibrate (96000.0); });
    // The join also makes the other thread's writes to calibrationThreads visible here.
    preparing.join();
    ASSERT_EQ (drive.getNumCalibrationsRun(), 1);
    // Fatal, because the next line reads entry 0.
    ASSERT_EQ (drive.calibrationThreads.size(), 1u);
    EXPECT_NE (drive.calibrationThreads[0], std::this_thread::get_id());

    struct Step
    {
        const char* what;
        double rate;
        int calibrationsAfter;
    };
    // The steps share one stage and build on each other, starting from the single calibration made
    // above. Going back to 96000 after 48000 must not measure again, so a calibration has to be
    // kept per rate and not just for the latest one.
    const Step steps[] = {
        { "prepare at the rate calibrated ahead", 96000.0, 1 },
        { "prepare again at the same rate", 96000.0, 1 },
        { "prepare at a new rate calibrates", 48000.0, 2 },
        { "back to a calibrated rate", 96000.0, 2 },
        { "and again the same", 48000.0, 2 },
    };
    for (const auto& s : steps)
    {
        // calibrate was given a rate but no block size or channel count, so a calibration made
        // ahead must serve whatever layout prepare brings.
        drive.prepare (s.rate, 512, 2);
        EXPECT_EQ (drive.getNumCalibrationsRun(), s.calibrationsAfter) << s.what;
        EXPECT_TRUE (drive.isCalibratedFor (s.rate)) << s.what;
    }
    // Two calibrations, two entries: the calibration model is prepared once for a whole sweep of
    // five drives, not once per drive.
    EXPECT_EQ (drive.calibrationThreads.size(), 2u);
}

TEST (GainCompensatedProcessor, SweepSettingsGiveTheirNumberOfPoints)
{
    struct Case
    {
        const char* what;
        float minimumDb, maximumDb, stepDb;
        int points;
    };
    // For a positive step the count is the whole steps that fit into the range plus one: 120 / 5 +
    // 1 = 25. A step of 0 would never reach the maximum, so it has to stop after the first drive.
    const Case cases[] = {
        { "one drive: a constant make-up", 6.0f, 6.0f, 5.0f, 1 },
        { "two drives: a straight line", 0.0f, 6.0f, 6.0f, 2 },
        { "the maximum is inclusive, the step does not overshoot", -60.0f, 60.0f, 5.0f, 25 },
        { "a step that does not advance measures once", 0.0f, 12.0f, 0.0f, 1 },
        { "an empty range measures nothing (unity make-up)", 6.0f, 0.0f, 1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        TestDrive drive (true, c.minimumDb, c.maximumDb, c.stepDb);
        drive.prepare (8000.0, 64, 1);
        EXPECT_EQ (drive.getSmoother().getCurve().getNumPoints(), c.points) << c.what;
    }
}

TEST (GainCompensatedProcessor, MonoBlocksOnAStereoStageSettleAfterTheRamp)
{
    // A chain running only its left channel: the idle right ramp must not keep the make-up per sample.
    const double rate = 48000.0;
    TestDrive drive (false, -12.0f, 12.0f, 6.0f);
    drive.prepare (rate, 480, 2);
    drive.setDriveParameter (dbToGain (6.0f));
    juce::AudioBuffer<float> mono (1, 480);
    // The ramp lasts 0.05 * 48000 = 2400 samples, exactly five blocks, so the sixth, starting at
    // 2400, must report a single gain. Silence will do, since the ramp follows the drive and not
    // the audio.
    for (int start = 0; start < 2400 + 480; start += 480)
    {
        mono.clear();
        drive.process (juce::dsp::AudioBlock<float> (mono));
        EXPECT_EQ (drive.getSmoother().getSingleCompensation() < 0.0f, start < 2400) << "block at " << start;
    }
}

namespace
{
/** A one-pole low-pass per channel into tanh: calibration state that would show if the drives measured side by
    side in one run leaked into each other or met the wrong gain. */
class StatefulDrive final : public vedra::GainCompensatedProcessor
{
public:
    // Equal limits give a sweep of one drive, which is how a drive is measured alone. The target
    // loudness stays at the base class's default in both uses, so the results are comparable.
    StatefulDrive (float minimumDb, float maximumDb)
    {
        calibration.minimumDrive = minimumDb;
        calibration.maximumDrive = maximumDb;
        calibration.driveStep = 6.0f;
    }

private:
    void shape (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* x = block.getChannelPointer (ch);
            // The filter keeps its unsaturated value and the tanh acts on the result alone. For a
            // constant 1 the state goes 0.3, 0.51, 0.657, so an output depends on everything since
            // the last reset.
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                x[i] = std::tanh (state[ch] += 0.3f * (x[i] - state[ch]));
        }
    }

    void processRegular (const juce::dsp::AudioBlock<float>& block) noexcept override { shape (block); }
    void processForCompensationCalculus (const juce::dsp::AudioBlock<float>& block) noexcept override { shape (block); }
    // Clears the memory, so that a run does not start from the tail of the one before and depend
    // on the order of the drives.
    void resetForCompensationCalculus() noexcept override { state = {}; }
    void prepareForCompensationCalculus (double, int) override {}

    // One memory per channel, so a block may have at most two channels.
    std::array<float, 2> state {};
};
} // namespace

// The sweep measures two drives per run of the calibration model (here 5 drives: runs of 2, 2 and 1); every point
// must come out exactly as a sweep of that drive alone measures it.
TEST (GainCompensatedProcessor, DrivesMeasuredSideBySideMatchEachDriveAlone)
{
    StatefulDrive sweep (-12.0f, 12.0f);
    sweep.prepare (8000.0, 64, 1);
    const auto& curve = sweep.getSmoother().getCurve();
    ASSERT_EQ (curve.getNumPoints(), 5);
    for (int i = 0; i < curve.getNumPoints(); ++i)
    {
        // -12, -6, 0, 6 and 12 are exact in float, so both sweeps turn the same decibel value into
        // a gain and equality can be demanded below.
        const float driveDb = -12.0f + 6.0f * static_cast<float> (i);
        StatefulDrive alone (driveDb, driveDb);
        alone.prepare (8000.0, 64, 1);
        ASSERT_EQ (alone.getSmoother().getCurve().getNumPoints(), 1);
        EXPECT_EQ (curve.getPoint (i).x, alone.getSmoother().getCurve().getPoint (0).x) << "drive " << driveDb << " dB";
        EXPECT_EQ (curve.getPoint (i).y, alone.getSmoother().getCurve().getPoint (0).y) << "make-up at drive " << driveDb << " dB";
    }
}
