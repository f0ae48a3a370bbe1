/*
 * Feeds impulses, sines and stress signals through brickwall::OutputStage and checks its delay,
 * its gain and the level that comes out. Most tests take a stage from makeOutputStage, change a
 * setting or two, process a buffer in place and compare it with the input moved by the reported
 * latency, with a second stage, or with the ceiling. True peaks are judged by meters separate from
 * the stage, and the arithmetic by a plain sample-by-sample reference. The last test leaves the
 * stage's processing out and works straight from its coefficient tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <ebur128.h>

#include "ReferenceLimiters.h"
#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "support/ReferenceTruePeakMeter.h"
#include "support/StressSignals.h"
#include "support/TruePeakMeter.h"
#include "vedra/brickwall/OutputStage.h"
#include "vedra/util/Simd.h"

namespace
{
/** The output stage as the effect chain sets it up after its push update. */
brickwall::OutputStage makeOutputStage (double sampleRate, double lookaheadMs, float ceilingDb)
{
    // Prepared for blocks of 512, yet tests pass far longer ones, 24000 samples in one call for
    // instance, so process has to accept a block beyond the prepared size.
    brickwall::OutputStage stage;
    stage.prepare ({ sampleRate, 512, 2 }, lookaheadMs);
    stage.setCeilingDb (ceilingDb);
    // With no knee the gain stays at exactly 1 up to the ceiling. Tests that compare quiet audio
    // bit for bit with its delayed input depend on this.
    stage.setKneeDb (0.0f);
    stage.setTruePeakDetection (true);
    stage.setTruePeakScale (1.0f);
    stage.reset();
    return stage;
}

// Adds the whole buffer to a libebur128 state in one call and returns the highest channel's true
// peak in dB. The library takes interleaved frames, so the channel buffers are woven together
// first.
double ebur128TruePeakDb (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    auto* state = ebur128_init (static_cast<unsigned> (buffer.getNumChannels()), static_cast<unsigned long> (sampleRate), EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved (static_cast<size_t> (buffer.getNumChannels() * buffer.getNumSamples()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            interleaved[static_cast<size_t> (i * buffer.getNumChannels() + c)] = buffer.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (buffer.getNumSamples()));
    double peak = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, static_cast<unsigned> (c), &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    // The state belongs to this function, so it is released here, once the peaks of all channels
    // have been read.
    ebur128_destroy (&state);
    // The library reports linear peaks. The floor of 1e-30 makes silence read -600 dB instead of
    // minus infinity.
    return 20.0 * std::log10 (std::max (peak, 1.0e-30));
}
} // namespace

TEST (OutputStage, LatencyIsLookaheadPlusSixAndMeasuredSo)
{
    struct Case { double sampleRate, lookaheadMs; int expectedLookahead; };
    // The look-ahead comes out as whole samples: 2.5 ms at 44.1 kHz is 110.25 and gives 110, and 1
    // ms at 88.2 kHz is 88.2 and gives 88.
    const Case cases[] = { { 44100.0, 2.5, 110 }, { 48000.0, 2.5, 120 }, { 88200.0, 1.0, 88 }, { 22050.0, 2.5, 55 }, { 16000.0, 1.0, 16 } };
    for (const auto& c : cases)
        for (const bool precise : { false, true })
        {
            auto stage = makeOutputStage (c.sampleRate, c.lookaheadMs, -1.0f);
            stage.setPreciseTruePeak (precise);
            // The precise estimate's longer delay comes out of the look-ahead: the latency is the same
            // while the look-ahead lasts (not at 16 kHz with 1 ms, where it grows by 12 samples).
            const auto shortening = brickwall::OutputStage::preciseDelay - brickwall::OutputStage::estimateDelay;
            const auto lookahead = precise ? std::max (0, c.expectedLookahead - shortening) : c.expectedLookahead;
            ASSERT_EQ (stage.getLookaheadSamples(), lookahead) << c.sampleRate << " Hz";
            ASSERT_EQ (stage.getLatencySamples(), lookahead + (precise ? brickwall::OutputStage::preciseDelay : 6));
            // At 48 kHz with 2.5 ms this is 126 in both modes. The guard leaves out look-aheads
            // too short to absorb the extra delay.
            if (c.expectedLookahead >= shortening)
                ASSERT_EQ (stage.getLatencySamples(), c.expectedLookahead + 6);

            juce::AudioBuffer<float> buffer (2, 400);
            buffer.clear();
            // A level of 0.25 is well below the ceiling of about 0.89, so the gain stays at 1 and
            // the impulse can be compared exactly. Opposite signs would reveal swapped channels.
            buffer.setSample (0, 10, 0.25f);
            buffer.setSample (1, 10, -0.25f);
            stage.process (juce::dsp::AudioBlock<float> (buffer));
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // With a latency of 126 the impulse must appear at sample 136 and nowhere else. On
                // channel 1 the expected silence is minus zero, which compares equal to zero.
                const auto expected = i == 10 + stage.getLatencySamples() ? 0.25f : 0.0f;
                ASSERT_EQ (buffer.getSample (0, i), expected) << "sample " << i << " at " << c.sampleRate << " Hz";
                ASSERT_EQ (buffer.getSample (1, i), -expected) << "sample " << i << " at " << c.sampleRate << " Hz";
            }
        }
}

TEST (OutputStage, SharedGainArrivesExactlyWithThePeak)
{
    // The clamp would hide a late gain on the peak itself; the quiet other channel shows the gain.
    struct Case { const char* what; double sampleRate, lookaheadMs; bool truePeak; };
    // The look-ahead is the room the gain has to come down in. The last case has none, so there
    // the gain must fall at once and still be right on the peak.
    const Case cases[] = { { "2.5 ms at 48 kHz, sample peaks", 48000.0, 2.5, false },
                           { "2.5 ms at 48 kHz, true peaks", 48000.0, 2.5, true },
                           { "1 ms at 44.1 kHz, true peaks", 44100.0, 1.0, true },
                           { "no look-ahead", 48000.0, 0.0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stage = makeOutputStage (c.sampleRate, c.lookaheadMs, -1.0f);
        stage.setTruePeakDetection (c.truePeak);
        const auto pedestal = 0.01f;
        // Twice the ceiling calls for a gain of one half, whatever the ceiling is.
        const auto peak = 2.0f * stage.getCeilingLinear();
        juce::AudioBuffer<float> buffer (2, 1000);
        buffer.clear();
        // The pedestal is far below the ceiling and asks for no reduction itself, so a change in
        // channel 1 can come only from the gain that channel 0 demands.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), pedestal, buffer.getNumSamples());
        const auto impulseAt = 300;
        buffer.setSample (0, impulseAt, peak);
        stage.process (juce::dsp::AudioBlock<float> (buffer));

        const auto out = impulseAt + stage.getLatencySamples();
        // The pedestal of 0.01 must read 0.005 at the very sample where the peak leaves. A gain
        // still on its way down would leave it higher.
        EXPECT_NEAR (buffer.getSample (1, out), pedestal * stage.getCeilingLinear() / peak, 1.0e-8f);
        EXPECT_NEAR (buffer.getSample (0, out), stage.getCeilingLinear(), 1.0e-6f);
        // Output sample 280 is due before the impulse at 300 has even entered. Although one call
        // sees both, the gain there must still be exactly 1.
        EXPECT_EQ (buffer.getSample (1, impulseAt - 20), pedestal) << "gain moved long before the look-ahead";
    }
}

TEST (OutputStage, CatchesAnInterSamplePeakNoSampleShows)
{
    // Sine at fs/4, 45 degrees: samples at -3 dBFS, true peak 0 dBTP, ceiling -1 dB.
    const double fs = 48000.0;
    const auto input = plumora::test::StressSignals::quarterRateSine (4800, 1.0f);
    // The samples sit near 0.707 and the ceiling is near 0.891. This makes sure that only the
    // curve between the samples can cause a reduction in what follows.
    ASSERT_LT (input.getMagnitude (0, input.getNumSamples()), juce::Decibels::decibelsToGain (-1.0f));

    auto sampleOnly = makeOutputStage (fs, 2.5, -1.0f);
    sampleOnly.setTruePeakDetection (false);
    auto samplePeakOut = input;
    sampleOnly.process (juce::dsp::AudioBlock<float> (samplePeakOut));
    // The meter must read exactly 1, which shows that the reduction further down comes from
    // true-peak detection and not from the sample values.
    EXPECT_EQ (sampleOnly.getGainMeter(), 1.0f) << "without true-peak detection nothing exceeds the ceiling";

    auto truePeak = makeOutputStage (fs, 2.5, -1.0f);
    auto out = input;
    truePeak.process (juce::dsp::AudioBlock<float> (out));
    // Bringing a true peak of 1.0 down to -1 dB takes a gain of about 0.891. The bound of 0.92
    // leaves the estimate roughly 0.3 dB to read low.
    EXPECT_LT (truePeak.getGainMeter(), 0.92f);
    // Only the last 2400 of the 4800 samples are measured, which keeps the onset and the first
    // fall of the gain out of the reading.
    juce::AudioBuffer<float> settled (2, 2400);
    for (int c = 0; c < 2; ++c)
        settled.copyFrom (c, 0, out, c, 2400, 2400);
    EXPECT_LE (plumora::test::TruePeakMeter::measureDb (settled), -1.0 + 0.05);
}

TEST (OutputStage, CeilingHoldsOnHardSignalsByAnIndependentTruePeakMeter)
{
    struct Setup { double sampleRate, lookaheadMs; };
    const Setup setups[] = { { 48000.0, 2.5 }, { 44100.0, 1.0 } };
    const float ceilings[] = { -0.1f, -1.0f, -6.0f };

    std::ofstream report (std::string (PLUMORA_ARTEFACT_DIR) + "/output_stage_true_peak.txt");
    // The columns are relative to the ceiling, so a positive number means over it: an output at
    // -0.97 dB under a -1 dB ceiling is listed as 0.03.
    report << "rate Hz, look-ahead ms, ceiling dB, signal: sample peak, BS.1770-4 4x meter, libebur128, 16x reference (dB over ceiling)\n";

    for (const auto& setup : setups)
        for (auto& signal : plumora::test::StressSignals::all (static_cast<int> (0.5 * setup.sampleRate), setup.sampleRate))
        {
            // The gain goes on once per signal, outside the ceiling loop. Each ceiling then works
            // on its own copy in out, so neither the boost nor the limiting builds up.
            signal.buffer.applyGain (1.4f); // +2.9 dB, so even the -0.1 dB ceiling is pushed on every signal
            for (auto ceilingDb : ceilings)
            {
                SCOPED_TRACE (signal.name + " at " + std::to_string (setup.sampleRate) + " Hz, ceiling " + std::to_string (ceilingDb) + " dB");
                auto stage = makeOutputStage (setup.sampleRate, setup.lookaheadMs, ceilingDb);
                // Silence after the signal lets its whole limited tail out: an output cut off at full scale
                // would read high on any meter.
                juce::AudioBuffer<float> out (2, signal.buffer.getNumSamples() + stage.getLatencySamples() + 64);
                // AudioBuffer does not zero its samples on construction, so without this the part
                // behind the signal would hold arbitrary values instead of silence.
                out.clear();
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, 0, signal.buffer, c, 0, signal.buffer.getNumSamples());
                stage.process (juce::dsp::AudioBlock<float> (out));

                const auto samplePeakDb = juce::Decibels::gainToDecibels (out.getMagnitude (0, out.getNumSamples()), -200.0f);
                const auto meterDb = plumora::test::TruePeakMeter::measureDb (out);
                // Sample values get no tolerance, since the stage must hold them at or below the
                // ceiling exactly. The true peak below is interpolated by a meter and gets 0.05
                // dB.
                EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), stage.getCeilingLinear()) << "a sample crossed the ceiling";
                EXPECT_LE (meterDb, ceilingDb + 0.05) << "true peak " << meterDb << " dBTP";

                // This reading and the 16x reference go into the report only; the test passes or
                // fails on the sample peak and the 4x meter.
                const auto libDb = ebur128TruePeakDb (out, setup.sampleRate);
                const auto referenceDb = plumora::test::ReferenceTruePeakMeter::measureDb (out);
                report << setup.sampleRate << ", " << setup.lookaheadMs << ", " << ceilingDb << ", " << signal.name << ": "
                       << samplePeakDb - ceilingDb << ", " << meterDb - ceilingDb << ", " << libDb - ceilingDb << ", "
                       << referenceDb - ceilingDb << "\n";
            }
        }
}

TEST (OutputStage, SameOutputInAnyBlockSplitAndNoAllocation)
{
    for (const bool precise : { false, true })
    {
        SCOPED_TRACE (precise ? "precise" : "BS.1770-4");
        const double fs = 48000.0;
        auto whole = plumora::test::StressSignals::fullScaleBursts (24000, fs, 3u);
        auto split = whole;
        auto first = makeOutputStage (fs, 2.5, -1.0f);
        auto second = makeOutputStage (fs, 2.5, -1.0f);
        first.setPreciseTruePeak (precise);
        second.setPreciseTruePeak (precise);
        {
            // The counter lives in this scope alone, so it covers reset, a setter and process on
            // the first stage. The random splitter and the comparison run after it is gone and may
            // allocate.
            plumora::test::AllocationCounter counter;
            // The second stage gets no such reset. Equal output therefore also requires that a
            // reset changes nothing for a stage that has not processed audio yet.
            first.reset();
            first.setCeilingDb (-1.0f);
            first.process (juce::dsp::AudioBlock<float> (whole));
            EXPECT_EQ (counter.getCount(), 0) << "reset, settings or process allocated";
        }
        // The same samples in random pieces must give identical floats, not merely close ones, so
        // no step may depend on where a block begins or ends.
        plumora::test::RandomBlockSplitter (4, 700).process (juce::dsp::AudioBlock<float> (split), [&] (const juce::dsp::AudioBlock<float>& b) { second.process (b); });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (c, i), split.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}

TEST (OutputStage, NonFiniteInputCannotCorruptTheGain)
{
    const double fs = 48000.0;
    for (auto poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto clean = plumora::test::StressSignals::musicLike (4800, fs, 2u);
        // The clean signal holds zero where the other one is poisoned. The comparison thus demands
        // that a non-finite sample acts as silence, both in the audio and in the gain.
        clean.setSample (1, 700, 0.0f);
        auto poisoned = clean;
        poisoned.setSample (1, 700, poison);
        auto reference = makeOutputStage (fs, 2.5, -1.0f);
        auto stage = makeOutputStage (fs, 2.5, -1.0f);
        reference.process (juce::dsp::AudioBlock<float> (clean));
        stage.process (juce::dsp::AudioBlock<float> (poisoned));
        // Each sample of both channels is compared, since a corrupted gain would spread to the
        // clean channel and to later samples. A NaN in the output fails as well, because it equals
        // nothing.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < clean.getNumSamples(); ++i)
                ASSERT_EQ (poisoned.getSample (c, i), clean.getSample (c, i)) << poison << " at channel " << c << ", sample " << i;
    }
}

TEST (OutputStage, MatchesTheSampleBySampleReferenceOnStressSignalsInAnyBlockSplit)
{
    // Four estimates at a time and the gain in chunk passes must give what the tap-by-tap estimate on a
    // ring, one sample at a time through every step, gives, up to float rounding.
    struct Case { const char* what; double sampleRate, lookaheadMs; int channels; bool truePeak; float scale, kneeDb, ceilingDb; };
    const Case cases[] = { { "the chain's settings: stereo at 48 kHz", 48000.0, 2.5, 2, true, 1.0f, 0.0f, -1.0f },
                           { "scaled true peaks and a soft knee at 44.1 kHz", 44100.0, 1.0, 2, true, 0.93f, 3.0f, -0.1f },
                           { "sample peaks only, mono at 22.05 kHz", 22050.0, 2.5, 1, false, 1.0f, 0.0f, -6.0f },
                           { "no look-ahead, three channels at 192 kHz", 192000.0, 0.0, 3, true, 1.0f, 0.0f, -1.0f },
                           { "silence ceiling at 96 kHz", 96000.0, 2.5, 2, true, 1.0f, 0.0f, -100.0f } };
    const auto tolerance = 1.0e-6f; // a few float roundings at full scale

    using plumora::test::reference::Split;
    for (const auto& c : cases)
        for (auto& signal : plumora::test::StressSignals::all (static_cast<int> (0.1 * c.sampleRate), c.sampleRate))
            for (auto split : { Split::whole, Split::random, Split::singleSamples })
            {
                SCOPED_TRACE (std::string (c.what) + ", " + signal.name + ", split " + std::to_string (static_cast<int> (split)));
                juce::AudioBuffer<float> input (c.channels, signal.buffer.getNumSamples());
                // The stress signals supply two channels, so a third reuses channel 0 at -1.1
                // instead of 1.4. Equal start and end gains make the ramp a constant factor.
                for (int ch = 0; ch < c.channels; ++ch)
                    input.copyFromWithRamp (ch, 0, signal.buffer.getReadPointer (ch % 2), input.getNumSamples(), ch < 2 ? 1.4f : -1.1f, ch < 2 ? 1.4f : -1.1f);
                // One infinity in the last channel, a third of the way in, makes both
                // implementations show how they treat a non-finite sample in the midst of audio.
                input.setSample (c.channels - 1, input.getNumSamples() / 3, std::numeric_limits<float>::infinity());

                // A life at another rate first: nothing of it may be left after prepare.
                brickwall::OutputStage stage;
                stage.prepare ({ 192000.0, 512, 3 }, 2.5);
                auto warm = plumora::test::StressSignals::musicLike (2000, 192000.0, 3u);
                stage.process (juce::dsp::AudioBlock<float> (warm));
                stage.prepare ({ c.sampleRate, 512, static_cast<juce::uint32> (c.channels) }, c.lookaheadMs);
                plumora::test::reference::OutputStage reference (c.sampleRate, c.channels, c.lookaheadMs);

                // The two stages are unrelated types that share setter names. A generic lambda
                // gives both the same settings in the same order, so neither can miss one.
                auto set = [&] (auto& s)
                {
                    s.setCeilingDb (c.ceilingDb);
                    s.setKneeDb (c.kneeDb);
                    s.setTruePeakDetection (c.truePeak);
                    s.setTruePeakScale (c.scale);
                };
                set (stage);
                set (reference);
                // Only the stage needs this, as it has already processed audio. The reference was
                // constructed a few lines up and starts fresh.
                stage.reset();

                auto expected = input, out = input;
                std::vector<float> expectedMeters, meters;
                auto run = [&] (auto& s, juce::AudioBuffer<float>& buffer, std::vector<float>& gainMeters)
                {
                    plumora::test::reference::feed (juce::dsp::AudioBlock<float> (buffer), split, [&] (const juce::dsp::AudioBlock<float>& b, size_t)
                    {
                        s.process (b);
                        // One reading is taken after each block. The two lists are compared entry
                        // by entry, so both runs must be fed the same sub-blocks.
                        gainMeters.push_back (s.getGainMeter());
                    });
                };
                run (reference, expected, expectedMeters);
                run (stage, out, meters);

                // A fatal assertion inside the helper returns only from the helper. The macro
                // passes it on and ends the test at the first mismatch.
                ASSERT_NO_FATAL_FAILURE (plumora::test::reference::expectMatchesReference (out, expected, meters, expectedMeters, c.channels, tolerance));
            }
}

// The peak estimates and the knee's gains eight samples at a time (compiled for AVX2) against four at a time
// (SSE2): lane for lane the same operations, so the same bits, on every stress signal, with and without true
// peaks, hard and soft knees, in blocks that leave chunks of every length modulo eight.
TEST (OutputStage, EstimatesAndGainsInEightLanesGiveTheBitsOfFour)
{
    // Holds the lane setting for one scope. The setting lives outside the stage, so the destructor
    // must put it back for later code; it always turns wide on rather than restoring an earlier
    // value. The granted flag is false when setWideEnabled answers with something other than what
    // was asked.
    struct LaneChoice
    {
        explicit LaneChoice (bool wide) : granted (vedra::simd::setWideEnabled (wide) == wide) {}
        ~LaneChoice() { vedra::simd::setWideEnabled (true); }
        const bool granted;
    };
    const double fs = 48000.0;
    struct Detection { bool truePeak, precise; };
    for (const auto detection : { Detection { true, false }, Detection { true, true }, Detection { false, false } })
        for (const float kneeDb : { 0.0f, 3.0f })
            for (auto& signal : plumora::test::StressSignals::all (static_cast<int> (0.1 * fs), fs))
                for (const int blockSize : { 512, 7 })
                {
                    // The argument becomes the wide flag of LaneChoice: false asks for four lanes,
                    // true for eight.
                    const auto processed = [&] (bool four)
                    {
                        // Declared before the stage so that preparing, setting up and processing
                        // all happen under the chosen width. Locals are destroyed in reverse
                        // order, so the width returns to wide after the stage is gone.
                        const LaneChoice lanes (four);
                        auto stage = makeOutputStage (fs, 2.5, -1.0f);
                        stage.setTruePeakDetection (detection.truePeak);
                        stage.setPreciseTruePeak (detection.precise);
                        stage.setTruePeakScale (0.93f);
                        stage.setKneeDb (kneeDb);
                        juce::AudioBuffer<float> out (signal.buffer);
                        out.applyGain (1.4f);
                        juce::dsp::AudioBlock<float> block (out);
                        // The last block is cut to what is left: 4800 samples end in a block of
                        // 192 when the size is 512, and in one of 5 when it is 7.
                        for (size_t start = 0; start < block.getNumSamples(); start += static_cast<size_t> (blockSize))
                            stage.process (block.getSubBlock (start, std::min (static_cast<size_t> (blockSize), block.getNumSamples() - start)));
                        return std::make_pair (lanes.granted, out);
                    };
                    const auto four = processed (false);
                    const auto eight = processed (true);
                    // When eight lanes are refused there is nothing to compare. The skip returns
                    // from the test, so it ends all the remaining combinations too.
                    if (! eight.first)
                        GTEST_SKIP() << "the CPU has no AVX2";
                    // Comparing bytes is stricter than comparing floats: it tells minus zero from
                    // zero and accepts a NaN only with the same bits.
                    for (int c = 0; c < 2; ++c)
                        ASSERT_EQ (0, std::memcmp (four.second.getReadPointer (c), eight.second.getReadPointer (c), sizeof (float) * static_cast<size_t> (four.second.getNumSamples())))
                            << signal.name << (detection.truePeak ? (detection.precise ? ", precise true peaks" : ", true peaks") : ", sample peaks") << ", knee " << kneeDb << " dB, blocks of " << blockSize << ", channel " << c;
                }
}

TEST (OutputStage, SwitchingTheTruePeakModeWhileRunningKeepsTheAudioAndTheCeiling)
{
    // Below the ceiling the stage is a pure delay in both modes: a switch must neither drop nor repeat
    // audio. Above it, the ceiling holds across the switch.
    const double fs = 48000.0;
    for (const float level : { 0.25f, 2.0f })
    {
        SCOPED_TRACE ("level " + std::to_string (level));
        auto stage = makeOutputStage (fs, 1.0, -1.0f);
        auto input = plumora::test::StressSignals::musicLike (9600, fs, 4u);
        input.applyGain (level);
        auto out = input;
        juce::dsp::AudioBlock<float> block (out);
        // Read before any switch, so that each later mode can be held to the same delay.
        const auto latency = stage.getLatencySamples();
        plumora::test::AllocationCounter counter;
        for (size_t start = 0, b = 0; start < block.getNumSamples(); start += 480, ++b)
        {
            // The mode changes every two blocks: off for blocks 0 and 1, on for 2 and 3, off again
            // for 4 and 5, through all 20 blocks. Each change falls between two process calls,
            // with audio still in the delay.
            stage.setPreciseTruePeak (b % 4 >= 2);
            EXPECT_EQ (stage.getLatencySamples(), latency);
            stage.process (block.getSubBlock (start, 480));
        }
        EXPECT_EQ (counter.getCount(), 0);
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), stage.getCeilingLinear());
        // Only the quiet run can be compared exactly, because the loud one has its gain reduced.
        // The comparison starts at the latency, as earlier outputs have no input sample to match.
        if (level < 0.5f)
            for (int c = 0; c < 2; ++c)
                for (int i = latency; i < out.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << ", sample " << i;
    }
}

TEST (OutputStage, PreciseInterpolatorFollowsBandLimitedSines)
{
    // The half-band point and the quarter points between the doubled-rate values, worked out here one at a
    // time from the tables, against the exact sine at n + k / 8, up to 21 kHz at 48 kHz.
    using Stage = brickwall::OutputStage;
    const auto& h = Stage::halfBandCoefficients;
    const auto& g = Stage::quarterCoefficients;
    const double fs = 48000.0, pi = juce::MathConstants<double>::pi;
    for (double frequency : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0, 21000.0 })
    {
        std::vector<double> x (600);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin (2.0 * pi * frequency * static_cast<double> (i) / fs + 0.3);
        // The filter is symmetric, so one coefficient serves each mirrored pair: the first weights
        // x[n] and x[n + 1], the second x[n - 1] and x[n + 2], and so on outwards.
        const auto mid = [&] (int n) // between x[n] and x[n + 1]
        {
            double sum = 0.0;
            for (int j = 0; j < Stage::halfBandWidth; ++j)
                sum += h[static_cast<size_t> (j)] * (x[static_cast<size_t> (n - j)] + x[static_cast<size_t> (n + 1 + j)]);
            return sum;
        };
        // Indexes the signal at twice the rate. Even positions are the samples themselves and odd
        // ones the midpoints: 400 is x[200], and 401 lies between x[200] and x[201].
        const auto doubled = [&] (int m) { return m % 2 == 0 ? x[static_cast<size_t> (m / 2)] : mid ((m - 1) / 2); };

        // Keeps the largest error over 200 x 8 = 1600 points for each frequency. Running n from
        // 200 to 399 leaves about 200 samples on either side, and the filters must not reach
        // further than that.
        double worst = 0.0;
        for (int n = 200; n < 400; ++n)
            for (int k = 0; k < 8; ++k)
            {
                // Splits the eighth into a doubled-rate position and the quarters beyond it. For k
                // = 5 base is 2n + 1 and f is 1, which is n + 1/2 + 1/8, or n + 5/8.
                const int base = 2 * n + k / 4, f = k % 4;
                // When f is 0 the point lies on the doubled-rate grid and needs no second filter:
                // k = 0 gives the sample itself and k = 4 the half-band value.
                double y = doubled (base);
                if (f > 0)
                {
                    // The table holds the filters for f = 1, 2 and 3 one after another,
                    // quarterTaps values each, hence the f - 1. The taps begin three doubled-rate
                    // positions before base.
                    y = 0.0;
                    for (int t = 0; t < Stage::quarterTaps; ++t)
                        y += g[static_cast<size_t> (Stage::quarterTaps * (f - 1) + t)] * doubled (base - 3 + t);
                }
                worst = std::max (worst, std::abs (y - std::sin (2.0 * pi * frequency * (n + k / 8.0) / fs + 0.3)));
            }
        EXPECT_LT (worst, 0.005) << frequency << " Hz, about 0.04 dB at full scale";
    }
}
