/*
 * Drives the complete processor through ChainHarness with synthetic signals and checks what comes
 * out: level against the ceiling, finite samples, allocations, processor time, reported latency
 * and how settings reach the stages. The harness applies its starting settings with a silent block
 * and prepares again, so a test's first real block already runs with them; a setting changed later
 * is taken up by a following processBlock. Rendering overwrites its buffer, so a test that needs
 * the input again copies it first. Several tests compare two chains sample by sample, which
 * depends on equal settings and equal input giving equal output.
 */
#include <gtest/gtest.h>
#include "ChainHarness.h"
#include "plugin/ParamIDs.h"
#include "support/AllocationCounter.h"
#include "support/ReferenceTruePeakMeter.h"
#include "support/StressSignals.h"
#include "support/TestSignals.h"
#include "support/TruePeakMeter.h"
#include <ebur128.h>
#include <ctime>

using plumora::test::ChainHarness;
using plumora::test::allFinite;

namespace
{
// Measures the buffer with libebur128 as a second opinion on the true peak. A fresh meter state is
// made for each call, fed the whole buffer in one go, read channel by channel and destroyed; the
// loudest channel is returned in dB, with -200 standing for silence.
double libebur128TruePeakDb (const juce::AudioBuffer<float>& buffer, double rate)
{
    auto* st = ebur128_init (static_cast<unsigned> (buffer.getNumChannels()), static_cast<unsigned long> (rate), EBUR128_MODE_TRUE_PEAK);
    // The library wants interleaved frames while JUCE keeps a separate array per channel: sample i
    // of channel ch goes to i * channels + ch, so in stereo sample 3 of the right channel lands at
    // index 7.
    std::vector<float> interleaved (static_cast<size_t> (buffer.getNumSamples() * buffer.getNumChannels()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            interleaved[static_cast<size_t> (i * buffer.getNumChannels() + ch)] = buffer.getSample (ch, i);
    // The length is counted in frames, not floats: a stereo buffer of 1000 samples per channel
    // passes 1000 although the vector holds 2000 values.
    ebur128_add_frames_float (st, interleaved.data(), static_cast<size_t> (buffer.getNumSamples()));
    double peak = 0.0;
    for (unsigned ch = 0; ch < static_cast<unsigned> (buffer.getNumChannels()); ++ch)
    {
        double p = 0.0;
        // The library reports a linear amplitude per channel, so the maximum is taken on linear
        // values and converted to dB once at the end.
        ebur128_true_peak (st, ch, &p);
        peak = std::max (peak, p);
    }
    ebur128_destroy (&st);
    return juce::Decibels::gainToDecibels (peak, -200.0);
}

} // namespace

namespace
{
// One parameter set of the ceiling test. The ceiling must be negative, because the test name is
// built from its negated value after the word Minus.
struct CeilingCase
{
    int quality;
    float ceilingDb;
};

/** One part per Quality and OUTPUT MAX, so that CTest runs the parts side by side. */
class CeilingOnHardSignals : public ::testing::TestWithParam<CeilingCase>
{
};
} // namespace

// Renders each stress signal at three PUSH settings for one quality and ceiling, then measures the
// result in four ways. The sample peak and the BS.1770 meter decide whether the test passes; the
// libebur128 and 16x reference readings go into the report for comparison.
TEST_P (CeilingOnHardSignals, TheCeilingHolds)
{
    constexpr double rate = 48000.0;
    const auto [quality, ceilingDb] = GetParam();
    const auto signals = plumora::test::StressSignals::all (24000, rate);
    juce::String report ("ceiling dB, push %, quality, signal: sample peak, BS.1770 meter, libebur128, 16x reference (dBTP)\n");
    // These hold reading minus ceiling, so a negative value means the output stayed below it. The
    // low start lets the first reading replace it even when that reading is under the ceiling.
    double worstOverDb = -100.0, worstReferenceOverDb = -100.0, worstLibOverDb = -100.0;

    for (float push : { 0.0f, 50.0f, 100.0f })
        for (const auto& signal : signals)
        {
            // A new chain for each combination keeps the filter and envelope state of one signal
            // out of the next measurement.
            ChainHarness chain (rate, 512, { { ParamIDs::ceiling, ceilingDb }, { ParamIDs::push, push }, { ParamIDs::quality, static_cast<float> (quality) } });
            // Silence after the signal lets its end pass through the limiters too: a meter
            // reading a buffer cut off at full level would see the cut's own overshoot.
            juce::AudioBuffer<float> out (2, signal.buffer.getNumSamples() + 8192);
            // A new AudioBuffer has undefined contents and the copy below fills just the front
            // part, so without this the 8192 samples of tail would not be silence.
            out.clear();
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, 0, signal.buffer, ch, 0, signal.buffer.getNumSamples());
            chain.render (out);
            // The sample check compares linear amplitudes, so the ceiling is converted once: -6 dB
            // becomes about 0.501.
            const double ceiling = juce::Decibels::decibelsToGain (static_cast<double> (ceilingDb));
            const double samplePeak = out.getMagnitude (0, out.getNumSamples());
            const double meterDb = plumora::test::TruePeakMeter::measureDb (out);
            const double referenceDb = plumora::test::ReferenceTruePeakMeter::measureDb (out);
            const double libDb = libebur128TruePeakDb (out, rate);
            const auto what = juce::String (ceilingDb) + " dB, push " + juce::String (push) + ", quality " + juce::String (quality) + ", " + signal.name;

            // The sample limit allows one part in a million for rounding. The true-peak limit on
            // the next line allows 0.05 dB, so with a ceiling of -1 dB a reading up to -0.95 dBTP
            // passes.
            EXPECT_LE (samplePeak, ceiling * (1.0 + 1e-6)) << "no sample above OUTPUT MAX: " << what;
            EXPECT_LE (meterDb, ceilingDb + 0.05) << "true peak: " << what;
            worstOverDb = std::max (worstOverDb, meterDb - ceilingDb);
            worstReferenceOverDb = std::max (worstReferenceOverDb, referenceDb - ceilingDb);
            worstLibOverDb = std::max (worstLibOverDb, libDb - ceilingDb);
            report << what << ": " << juce::String (juce::Decibels::gainToDecibels (samplePeak), 3) << ", "
                   << juce::String (meterDb, 3) << ", " << juce::String (libDb, 3) << ", " << juce::String (referenceDb, 3) << "\n";
        }

    report << "worst excess over the ceiling (dB): BS.1770 meter " << juce::String (worstOverDb, 3) << ", libebur128 "
           << juce::String (worstLibOverDb, 3) << ", 16x reference " << juce::String (worstReferenceOverDb, 3) << "\n";
    // The EXPECT checks above do not end the test, so the report is also written when a signal
    // exceeded the ceiling, which is when its figures are most useful. The file name carries both
    // quality and ceiling, so parts running at the same time write to different files.
    const auto folder = juce::File (PLUMORA_ARTEFACT_DIR).getChildFile ("ceiling-report");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    folder.getChildFile ("quality " + juce::String (quality) + ", ceiling " + juce::String (ceilingDb) + " dB.txt")
        .replaceWithText (report);
}

// Builds 4 qualities times 3 ceilings, 12 cases, in a lambda that is called on the spot.
// GoogleTest does not accept a point or a minus sign in a parameter name, hence the replaced
// character and the spelled-out Minus: quality 0 at -0.1 dB becomes Quality0CeilingMinus0p1dB.
INSTANTIATE_TEST_SUITE_P (EveryQuality, CeilingOnHardSignals,
                          ::testing::ValuesIn ([]
                                               {
                                                   std::vector<CeilingCase> cases;
                                                   for (int quality = 0; quality < 4; ++quality)
                                                       for (float ceilingDb : { -0.1f, -1.0f, -6.0f })
                                                           cases.push_back ({ quality, ceilingDb });
                                                   return cases;
                                               }()),
                          [] (const auto& info)
                          {
                              // -0.1 dB is named CeilingMinus0p1dB
                              return "Quality" + std::to_string (info.param.quality) + "CeilingMinus"
                                     + juce::String (-info.param.ceilingDb).replaceCharacter ('.', 'p').toStdString() + "dB";
                          });

// Pins worked examples of the PUSH table, the HARMONICS drive law and the choice of filter
// indices. The mapping functions take 0 to 1 here, whereas the parameters set through the harness
// use percent.
TEST (EffectChain, PushMappingExamples)
{
    struct Case { const char* what; int index; float push, expected; };
    // The cases cover both ends of PUSH, a middle value and indices just outside the table on
    // either side; index 13 is the last one expected to give a value, and 14 and -1 must give 0
    // rather than read beyond the table.
    const Case cases[] = { { "waveshaper drive at PUSH 100 %", 0, 1.0f, 54.0f },  { "waveshaper trim at PUSH 100 %", 1, 1.0f, -21.0f },
                           { "limiter drive at PUSH 100 %", 12, 1.0f, 12.0f },     { "first threshold at PUSH 0", 2, 0.0f, -8.0f },
                           { "first ratio at PUSH 0", 3, 0.0f, 2.0f },             { "limiter push amount at 50 %", 13, 0.5f, 50.0f },
                           { "an index past the table gives 0", 14, 1.0f, 0.0f }, { "a negative index gives 0", -1, 0.5f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (Effect::getEffectiveValue (c.index, c.push), c.expected, 1e-3f) << c.what;

    // HARMONICS 10 % is passed as 0.1. With x = 0.1848 the drive is 48 * 0.1848 = 8.87 dB, while
    // the emphasis is taken at x = 0.5 because x lies below that floor.
    const auto grit = SaturationProcessing::getDriveLaw (SaturationProcessing::grit, 0.1f);
    EXPECT_NEAR (grit.driveDb, 8.87f, 0.01f) << "HARMONICS 10 % GRIT: x = 0.1848, drive 48 x dB";
    EXPECT_NEAR (grit.emphasisDb, -5.0f, 1e-5f) << "the emphasis floor of x = 0.5 applies";

    // Pairs a quality and phase mode with the indices the effect must select. In these examples
    // linear phase gives secondary index 5 at both qualities 0 and 3, and the other mode gives 2
    // at qualities 1 and 2.
    struct Entry { int quality; bool linearPhase; int primary, secondary; };
    for (const auto& e : { Entry { 0, true, 0, 5 }, Entry { 1, false, 1, 2 }, Entry { 3, true, 6, 5 }, Entry { 2, false, 2, 2 } })
    {
        // No render is needed before reading the indices: the harness constructor has already run
        // a silent block that applied the settings.
        ChainHarness chain (44100.0, 256, { { ParamIDs::quality, static_cast<float> (e.quality) }, { ParamIDs::linearPhase, e.linearPhase ? 1.0f : 0.0f } });
        EXPECT_EQ (chain.processor.getEffect().getPrimaryIndex(), e.primary) << "quality " << e.quality;
        EXPECT_EQ (chain.processor.getEffect().getSecondaryIndex(), e.secondary) << "quality " << e.quality;
    }
}

TEST (EffectChain, NoAllocationInTheSteadyStateAtEveryQuality)
{
    for (int quality = 0; quality < 4; ++quality)
        for (bool linearPhase : { false, true })
        {
            // Quality and phase mode are fully crossed, while the true-peak setting follows
            // quality % 2, so it is 0 at qualities 0 and 2 and 1 at qualities 1 and 3.
            ChainHarness chain (48000.0, 512, { { ParamIDs::quality, static_cast<float> (quality) }, { ParamIDs::linearPhase, linearPhase ? 1.0f : 0.0f },
                                                { ParamIDs::push, 70.0f }, { ParamIDs::dither, 1.0f }, { ParamIDs::truePeak, static_cast<float> (quality % 2) } });
            auto music = plumora::test::StressSignals::musicLike (512 * 8, 48000.0, 5);
            chain.render (music); // settles any first-block work
            // The second signal is made before the counter exists, because creating its buffer
            // allocates and would otherwise be counted against the chain.
            music = plumora::test::StressSignals::musicLike (512 * 8, 48000.0, 6);
            plumora::test::AllocationCounter counter;
            chain.render (music);
            EXPECT_EQ (counter.getCount(), 0) << "quality " << quality << (linearPhase ? ", linear phase" : "");
        }
}

TEST (EffectChain, EveryRateAndBlockSizeGivesCleanOutputUnderTheCeiling)
{
    // Crosses 6 rates with 4 block sizes. The signal lasts 0.4 s, so at 22050 Hz it has 8820
    // samples: block size 8192 gives one full block and one of 628, which also covers a block
    // shorter than the prepared size.
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int block : { 1, 31, 512, 8192 })
        {
            ChainHarness chain (rate, block, { { ParamIDs::push, 80.0f }, { ParamIDs::ceiling, -1.0f } });
            auto out = plumora::test::StressSignals::musicLike (static_cast<int> (rate * 0.4), rate, 11);
            // Doubling the signal adds about 6 dB, so the limiting has more to hold back at the -1
            // dB ceiling.
            out.applyGain (2.0f);
            chain.render (out);
            const auto what = juce::String (rate) + " Hz, block " + juce::String (block);
            ASSERT_TRUE (allFinite (out)) << what;
            EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), juce::Decibels::decibelsToGain (-1.0f) * 1.000001f) << what;
            int denormals = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    denormals += std::fpclassify (out.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;
            // Subnormal values are tiny non-zero floats that many processors handle far more
            // slowly, so a decaying tail must not leave them in the output. Exact zeros are not
            // counted.
            EXPECT_EQ (denormals, 0) << what;
        }
}

TEST (EffectChain, NonFiniteInputGivesFiniteOutputAndTheChainRecovers)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // Both buffers start equal and differ just in block 10, samples 2560 to 2815. The 29 blocks
    // after it show whether anything from the bad input lingers.
    auto clean = plumora::test::StressSignals::musicLike (block * 40, rate, 21);
    auto poisoned = clean;
    for (int i = 0; i < block; ++i) // block 10: NaN, infinities and garbage
    {
        poisoned.setSample (0, 10 * block + i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
        poisoned.setSample (1, 10 * block + i, i % 2 == 0 ? -std::numeric_limits<float>::infinity() : 1.0e30f);
        // The clean copy holds what the input stage should make of the bad values: 0 for NaN and
        // both infinities, 1000 for 1.0e30. The comparison works as long as 1000 and 1.0e30 end up
        // at the same value after the input bound.
        clean.setSample (0, 10 * block + i, 0.0f);
        clean.setSample (1, 10 * block + i, i % 2 == 0 ? 0.0f : 1000.0f);
    }

    // Two separate chains with equal settings, so that exact equality can be demanded below; any
    // difference in state or settings would show as a mismatch.
    ChainHarness a (rate, block, { { ParamIDs::push, 60.0f } }), b (rate, block, { { ParamIDs::push, 60.0f } });
    a.render (poisoned);
    b.render (clean);
    ASSERT_TRUE (allFinite (poisoned));
    // Non-finite samples count as silence and huge ones are bounded at the input, so the chain
    // behaves exactly as for that cleaned input: nothing sticks in any filter or envelope.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < poisoned.getNumSamples(); ++i)
            ASSERT_EQ (poisoned.getSample (ch, i), clean.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (EffectChain, QualityChangesWhileAudioRunsStayCleanAndTheLatencyFollows)
{
    ChainHarness chain (48000.0, 480, { { ParamIDs::push, 40.0f } });
    auto& p = chain.processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 480);
    double phase = 0.0;
    float previous = 0.0f, largestStep = 0.0f;
    for (int b = 0; b < 400; ++b)
    {
        // Changes come at blocks 25, 75, 125 and so on, eight in all. Quality steps through 0, 1,
        // 2, 3 twice; linear phase is off for 0 and 1 and on for 2 and 3, since block 125 gives
        // quality 2 with 125 / 100 = 1.
        if (b % 50 == 25)
        {
            p.getParameterManager().setValue (ParamIDs::quality, static_cast<float> ((b / 50) % 4));
            p.getParameterManager().setValue (ParamIDs::linearPhase, (b / 100) % 2 == 1 ? 1.0f : 0.0f);
        }
        for (int i = 0; i < 480; ++i)
        {
            const auto x = static_cast<float> (0.25 * std::sin (phase));
            // The phase runs on across blocks, so the input has no jump of its own and a large
            // step in the output comes from the chain.
            phase += juce::MathConstants<double>::twoPi * 110.0 / 48000.0;
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }
        p.processBlock (block, midi);
        ASSERT_TRUE (allFinite (block)) << "block " << b;
        for (int i = 0; i < 480; ++i)
        {
            // The previous sample is kept from block to block, so a step at a block boundary is
            // measured as well as one inside a block.
            largestStep = std::max (largestStep, std::abs (block.getSample (0, i) - previous));
            previous = block.getSample (0, i);
        }
        // The change is set before block 25 of each group is processed, so one block later the new
        // latency must already be reported to the host. The effect keeps it as a fractional count,
        // the host gets whole samples.
        if (b % 50 == 26)
            EXPECT_EQ (p.getLatencySamples(), juce::roundToInt (p.getEffect().latencySamples)) << "block " << b;
    }
    // A 110 Hz sine at -12 dBFS moves at most 0.0144 per sample; a re-preparation restarts every
    // stage, which may cut the wave once (up to twice its amplitude) but never beyond that.
    EXPECT_LT (largestStep, 0.6f);
}

TEST (EffectChain, QualityAndLinearPhaseChangesNeitherStallNorAllocate)
{
    // Everything a change needs is made when preparing, so the block that switches costs about what
    // any block costs: far below its own duration even the first time a rate is used in the process.
    // The time is the thread's processor time, which other programs running meanwhile do not lengthen.
    auto threadCpuMs = [] {
        // Seconds and nanoseconds are joined into milliseconds: 1 s and 500000 ns give 1000.5 ms.
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return 1000.0 * static_cast<double> (t.tv_sec) + 1.0e-6 * static_cast<double> (t.tv_nsec);
    };
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    ChainHarness chain (rate, block, { { ParamIDs::push, 50.0f }, { ParamIDs::harmonics, 30.0f }, { ParamIDs::focus, 70.0f } });
    auto& p = chain.processor;
    auto music = plumora::test::StressSignals::musicLike (block * 200, rate, 9);
    juce::MidiBuffer midi;
    int next = 0;
    // Processes consecutive blocks, keeping the slowest time and adding up allocations. The
    // position wraps at the end of the music, whose length is a whole number of blocks, so a view
    // never runs past it. The 20 warm-up blocks and 6 times 12 measured ones use 92 of the 200, so
    // each block still gets unprocessed input. A failed ASSERT in here leaves this lambda, not the
    // test.
    auto run = [&] (int blocks, double& worstMs, int& allocations) {
        for (int b = 0; b < blocks; ++b, next = (next + block) % music.getNumSamples())
        {
            juce::AudioBuffer<float> view (music.getArrayOfWritePointers(), 2, next, block);
            const auto start = threadCpuMs();
            {
                // The inner scope limits the counter to the processBlock call, leaving out the
                // finite check and its failure message.
                plumora::test::AllocationCounter counter;
                p.processBlock (view, midi);
                allocations += counter.getCount();
            }
            worstMs = std::max (worstMs, threadCpuMs() - start);
            ASSERT_TRUE (allFinite (view));
        }
    };

    double warmUpMs = 0.0;
    int warmUpAllocations = 0;
    run (20, warmUpMs, warmUpAllocations); // lets the filters' builders make their standby engines
    // Gives the background builders time to finish, so that the measured switches find their
    // engines ready. The figures of the warm-up run are not checked.
    juce::Thread::sleep (200);
    for (float linearPhase : { 0.0f, 1.0f })
    {
        p.getParameterManager().setValue (ParamIDs::linearPhase, linearPhase);
        for (float quality : { 0.0f, 3.0f, 1.0f })
        {
            // The change is picked up within the 12 blocks that follow, so the slowest of them
            // includes the cost of switching. In the first pass of this loop the phase mode set
            // above changes together with the quality.
            p.getParameterManager().setValue (ParamIDs::quality, quality);
            double worstMs = 0.0;
            int allocations = 0;
            run (12, worstMs, allocations);
            const auto what = "quality " + juce::String (quality) + (linearPhase > 0.5f ? ", linear phase" : "");
#if ! defined(PLUMORA_SANITIZER_BUILD) // instrumented code runs many times slower
            // The limit is the duration of one block: 1000 * 512 / 48000 = 10.67 ms.
            EXPECT_LT (worstMs, 1000.0 * block / rate) << what;
#endif
            if (plumora::test::AllocationCounter::isAvailable())
                EXPECT_EQ (allocations, 0) << what;
            // Each quality step doubles the oversampling: 0 gives 1, 1 gives 2 and 3 gives 8.
            EXPECT_EQ (p.getEffect().getOversamplingFactor(), 1 << juce::roundToInt (quality)) << what;
        }
    }
}

TEST (EffectChain, QualityAutomatedEveryBlockStaysFiniteCheapAndAllocationFree)
{
    // An LV2 host may automate the engine settings (JUCE's LV2 export cannot mark them otherwise):
    // a new value every block, or the same one sent again, must never cost more than a block or
    // allocate, and the output must stay finite and quiet while it switches.
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    ChainHarness chain (rate, block, { { ParamIDs::push, 50.0f } });
    auto& p = chain.processor;
    auto music = plumora::test::StressSignals::musicLike (block * 120, rate, 12);
    juce::MidiBuffer midi;
    // The fixed seed repeats the same sequence of settings on each run, so a failure at a given
    // block can be reproduced.
    juce::Random random (5);
    int allocations = 0;
    float peak = 0.0f;
    for (int b = 0; b < 120; ++b)
    {
        const bool repeat = b >= 60; // the second half sends one unchanged value every block
        // The first 60 blocks draw quality 0 to 3 and the phase mode at random, and a draw may
        // equal the one before. From block 60 on both values stay fixed but are still sent before
        // each block.
        p.getParameterManager().setValue (ParamIDs::quality, repeat ? 2.0f : static_cast<float> (random.nextInt (4)));
        p.getParameterManager().setValue (ParamIDs::linearPhase, repeat ? 1.0f : static_cast<float> (random.nextInt (2)));
        juce::AudioBuffer<float> view (music.getArrayOfWritePointers(), 2, b * block, block);
        {
            plumora::test::AllocationCounter counter;
            p.processBlock (view, midi);
            allocations += counter.getCount();
        }
        ASSERT_TRUE (allFinite (view)) << "block " << b;
        // The peak is taken from the switching half alone and held against full scale, 1.0; the
        // steady half is checked for finite samples and allocations.
        if (b < 60)
            peak = std::max (peak, view.getMagnitude (0, block));
    }
    if (plumora::test::AllocationCounter::isAvailable())
        EXPECT_EQ (allocations, 0);
    EXPECT_LE (peak, 1.0f) << "output while switching every block";
}

TEST (EffectChain, AfterAChangeTheChainRunsAsIfPreparedForTheNewSettings)
{
    // A switch only selects what was prepared: once its fade is over, the output is the one a chain
    // prepared for the new settings gives for the same input from that point on (offline, where
    // nothing depends on background threads).
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    const auto music = plumora::test::StressSignals::musicLike (block * 100, rate, 4);
    struct Change { float fromQuality, fromLinearPhase, toQuality, toLinearPhase; };
    // The four changes cover quality up, quality down within linear phase, the phase mode alone,
    // and both together.
    for (const auto& c : { Change { 1, 0, 3, 0 }, Change { 1, 1, 0, 1 }, Change { 2, 0, 2, 1 }, Change { 0, 1, 1, 0 } })
    {
        const auto what = "quality " + juce::String (c.fromQuality) + " to " + juce::String (c.toQuality) + ", linear phase "
                          + juce::String (c.fromLinearPhase) + " to " + juce::String (c.toLinearPhase);
        ChainHarness switched (rate, block, { { ParamIDs::quality, c.fromQuality }, { ParamIDs::linearPhase, c.fromLinearPhase }, { ParamIDs::push, 60.0f }, { ParamIDs::focus, 30.0f } });
        ChainHarness fresh (rate, block, { { ParamIDs::quality, c.toQuality }, { ParamIDs::linearPhase, c.toLinearPhase }, { ParamIDs::push, 60.0f }, { ParamIDs::focus, 30.0f } });
        switched.processor.setNonRealtime (true);
        fresh.processor.setNonRealtime (true);

        auto a = music;
        // The views share the memory of a, so the three renders below process it in place: blocks
        // 0 to 19 with the old settings, block 20 for the fade-out and switch, blocks 21 to 99
        // with the new ones.
        juce::AudioBuffer<float> first (a.getArrayOfWritePointers(), 2, 0, block * 20), rest (a.getArrayOfWritePointers(), 2, block * 21, block * 79);
        switched.render (first);
        switched.processor.getParameterManager().setValue (ParamIDs::quality, c.toQuality);
        switched.processor.getParameterManager().setValue (ParamIDs::linearPhase, c.toLinearPhase);
        juce::AudioBuffer<float> fadeOut (a.getArrayOfWritePointers(), 2, block * 20, block);
        switched.render (fadeOut); // fades out, then switches
        switched.render (rest);

        // The fresh chain gets the untouched input of blocks 21 to 99 from music, because those
        // blocks in a have already been overwritten with output.
        juce::AudioBuffer<float> b (2, block * 79);
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, music, ch, block * 21, block * 79);
        fresh.render (b);

        // The comparison starts after the latency plus one block, which leaves out the delayed
        // start and the fade-in of the switched chain.
        const int settled = juce::roundToInt (switched.processor.getEffect().latencySamples) + block;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < b.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (rest.getSample (ch, i) - b.getSample (ch, i)));
        // A residual of -120 dB is an amplitude of one millionth. Identical outputs give the -300
        // dB floor and pass.
        EXPECT_LT (juce::Decibels::gainToDecibels (worst, -300.0f), -120.0f) << what;
        EXPECT_EQ (switched.processor.getLatencySamples(), fresh.processor.getLatencySamples()) << what;
    }
}

TEST (EffectChain, EverySettingChangedWhileRunningReachesTheChain)
{
    // Each change action stores into the effect's settings; the next block must hand each setting to the
    // stages it concerns. A setting left out of that step would leave what the chain gives as it was: the
    // output after the change and the OUTPUT MAX stage's true-peak reading of each block (where the
    // limiter before that stage leaves it nothing to do, the reading still shows its estimate).
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocksBefore = 10, blocksAfter = 30;
    const ChainHarness::Settings start { { ParamIDs::push, 50.0f }, { ParamIDs::harmonics, 30.0f } };
    const auto music = plumora::test::StressSignals::musicLike (block * (blocksBefore + blocksAfter), rate, 5);
    // Runs the same music from the same starting settings and changes at most one setting before
    // block 10; a null id changes nothing and gives the baseline. Each observed block adds its
    // true-peak reading and 2 * 512 samples, 1025 values, so the 30 blocks return 30750.
    const auto observe = [&] (const char* id, float value)
    {
        ChainHarness chain (rate, block, start);
        auto out = music;
        std::vector<float> observed;
        for (int b = 0; b < blocksBefore + blocksAfter; ++b)
        {
            if (b == blocksBefore && id != nullptr)
                chain.processor.getParameterManager().setValue (id, value);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, b * block, block);
            // The view is exactly one block long, so this makes a single processBlock call and the
            // reading taken after it belongs to that block.
            chain.render (view);
            if (b >= blocksBefore)
            {
                observed.push_back (chain.processor.getEffect().getOutputStageTruePeak());
                for (int ch = 0; ch < 2; ++ch)
                    observed.insert (observed.end(), view.getReadPointer (ch), view.getReadPointer (ch) + block);
            }
        }
        return observed;
    };
    const auto unchanged = observe (nullptr, 0.0f);

    struct Case { const char* id; float value; };
    const Case cases[] = { { ParamIDs::focus, 90.0f }, { ParamIDs::harmonics, 80.0f }, { ParamIDs::harmonicsType, SaturationProcessing::grit },
                           { ParamIDs::dimension, 60.0f }, { ParamIDs::push, 90.0f }, { ParamIDs::ceiling, -6.0f },
                           { ParamIDs::truePeak, 1.0f }, { ParamIDs::stereoLink, 0.0f }, { ParamIDs::stereoMode, 0.0f },
                           { ParamIDs::dither, 1.0f }, { ParamIDs::quality, 2.0f }, { ParamIDs::linearPhase, 1.0f } };
    for (const auto& c : cases)
    {
        const auto changed = observe (c.id, c.value);
        float largest = 0.0f;
        // Both runs return the same number of values in the same order, so equal indices compare
        // the same moment. A change in latency alone also counts as a difference, as it shifts the
        // samples.
        for (size_t i = 0; i < changed.size(); ++i)
            largest = std::max (largest, std::abs (changed[i] - unchanged[i]));
        EXPECT_GT (juce::Decibels::gainToDecibels (largest, -300.0f), -110.0f) << c.id << " set to " << c.value << " left the chain as it was";
    }
}

TEST (EffectChain, StereoModeOffProcessesTheLeftChannelOnBothSides)
{
    // Two chains with the same settings get the same left input but different right inputs: one
    // keeps the original, the other a copy of the left.
    ChainHarness chain (48000.0, 256, { { ParamIDs::stereoMode, 0.0f }, { ParamIDs::push, 50.0f } });
    auto out = plumora::test::StressSignals::musicLike (256 * 20, 48000.0, 3);
    auto leftOnly = out;
    leftOnly.copyFrom (1, 0, leftOnly, 0, 0, leftOnly.getNumSamples());
    ChainHarness reference (48000.0, 256, { { ParamIDs::stereoMode, 0.0f }, { ParamIDs::push, 50.0f } });
    chain.render (out);
    reference.render (leftOnly);
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        // The first check shows that both outputs carry one signal, the second that replacing the
        // right input leaves it unchanged. Exact equality is required, so even a faint leak from
        // the right channel fails.
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;
        ASSERT_EQ (out.getSample (0, i), leftOnly.getSample (0, i)) << "the right input is ignored, sample " << i;
    }
}
