/*
 * Checks a loudness meter in two ways: against libebur128 as a reference, and against the fixed
 * readings it must give for silence. The comparison feeds both the same generated programme in 100
 * ms steps and keeps the worst difference of each running reading, while the loudness range is
 * compared once at the end. The second test runs one meter through silence, music and a reset, in
 * that order, because each stage relies on the state the one before left behind.
 */
#include <gtest/gtest.h>

#include <ebur128.h>

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "vedra/metering/ProgramLoudness.h"

using plumora::test::TestSignals;

namespace
{
/** A programme whose loudness moves: music-like material at three levels, a pause and a quiet tail,
    so both gates of the integrated loudness and of the range have work to do. */
juce::AudioBuffer<float> movingProgramme (double rate, int channels)
{
    const int second = static_cast<int> (rate);
    auto music = TestSignals::musicLike (rate, 24 * second, channels, 23);
    // Times are in seconds; the sections must abut and end at the 24 s generated above. The pause
    // stays just above the -100 dB floor passed below, so its gain is about 0.00003 rather than
    // zero.
    const struct { int from, to; float gainDb; } sections[] = { { 0, 6, 0.0f }, { 6, 11, -9.0f }, { 11, 13, -90.0f }, { 13, 19, -3.0f }, { 19, 24, -40.0f } };
    for (const auto& s : sections)
        music.applyGain (s.from * second, (s.to - s.from) * second, juce::Decibels::decibelsToGain (s.gainDb, -100.0f));
    return music;
}
} // namespace

TEST (ProgramLoudness, AgreesWithLibebur128OnMomentaryShortTermIntegratedAndRange)
{
    struct Case { const char* what; double rate; int channels; };
    // With five channels libebur128 by default weights the last two as surrounds, so agreement
    // there covers channel weighting too.
    for (const auto& c : { Case { "stereo at 48 kHz", 48000.0, 2 }, Case { "mono at 44.1 kHz", 44100.0, 1 }, Case { "five channels at 96 kHz", 96000.0, 5 } })
    {
        SCOPED_TRACE (c.what);
        const auto programme = movingProgramme (c.rate, c.channels);
        vedra::ProgramLoudness meter;
        meter.prepare (c.rate, c.channels);
        auto* reference = ebur128_init (static_cast<unsigned> (c.channels), static_cast<unsigned long> (c.rate),
                                        EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA);
        // Rounded to whole frames: 4800, 4410 and 9600 for the three rates.
        const int step = (static_cast<int> (c.rate) + 5) / 10;
        std::vector<float> interleaved (static_cast<size_t> (step * c.channels));
        double worstMomentary = 0.0, worstShortTerm = 0.0, worstIntegrated = 0.0;
        juce::Random pieces (7);
        for (int k = 0; (k + 1) * step <= programme.getNumSamples(); ++k)
        {
            // The meter in pieces of any length (0 and 1 included), the reference 100 ms at a time.
            for (int done = 0; done < step;)
            {
                // About one draw in three is 0 or 1 sample. A zero leaves done unchanged, so the
                // loop simply draws again.
                const int n = std::min (step - done, pieces.nextInt (3) == 0 ? pieces.nextInt (2) : pieces.nextInt (3000));
                // Sized for the widest case above; a case with more channels needs a larger array.
                const float* channels[5];
                for (int ch = 0; ch < c.channels; ++ch)
                    channels[ch] = programme.getReadPointer (ch, k * step + done);
                plumora::test::AllocationCounter counter;
                meter.process (channels, c.channels, n);
                ASSERT_EQ (counter.getCount(), 0);
                done += n;
            }
            for (int i = 0; i < step; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    interleaved[static_cast<size_t> (i * c.channels + ch)] = programme.getSample (ch, k * step + i);
            // The length counts frames, not single samples, hence step without the channel count.
            ebur128_add_frames_float (reference, interleaved.data(), static_cast<size_t> (step));

            double m = 0.0, s = 0.0, i = 0.0;
            ebur128_loudness_momentary (reference, &m);
            ebur128_loudness_shortterm (reference, &s);
            ebur128_loudness_global (reference, &i);
            // Four steps fill the 400 ms window, first at k = 3. The level condition leaves out
            // the pause, where the reference may be minus infinity.
            if (k >= 3 && m > -70.0)
                worstMomentary = std::max (worstMomentary, std::abs (meter.getMomentaryLoudness() - m));
            // The 3 s window is full after 30 steps, first at k = 29.
            if (k >= 29 && s > -70.0)
                worstShortTerm = std::max (worstShortTerm, std::abs (meter.getShortTermLoudness() - s));
            // The reference stays at minus infinity until a block passes the gate, and a
            // difference from that would be meaningless.
            if (std::isfinite (i))
                worstIntegrated = std::max (worstIntegrated, std::abs (meter.getIntegratedLoudness() - i));
        }
        double range = 0.0;
        ebur128_loudness_range (reference, &range);
        ebur128_destroy (&reference);

        EXPECT_LT (worstMomentary, 0.1) << "LU, momentary";
        EXPECT_LT (worstShortTerm, 0.1) << "LU, short-term";
        EXPECT_LT (worstIntegrated, 0.1) << "LU, integrated, at every 100 ms";
        EXPECT_GT (range, 3.0) << "the programme must move for the range to mean something";
        EXPECT_NEAR (meter.getLoudnessRange(), range, 0.1) << "LU, loudness range";
    }
}

TEST (ProgramLoudness, SilenceAndResetReadSilenceAndARangeOfZero)
{
    vedra::ProgramLoudness meter;
    meter.prepare (48000.0, 2);
    const auto expectSilent = [&] (const char* when)
    {
        EXPECT_EQ (meter.getMomentaryLoudness(), vedra::ProgramLoudness::silenceLufs) << when;
        EXPECT_EQ (meter.getShortTermLoudness(), vedra::ProgramLoudness::silenceLufs) << when;
        EXPECT_EQ (meter.getIntegratedLoudness(), vedra::ProgramLoudness::silenceLufs) << when;
        EXPECT_EQ (meter.getLoudnessRange(), 0.0f) << when;
    };
    std::vector<float> zeros (48000 * 4, 0.0f);
    // Both channels can read the same buffer because the input is const.
    const float* channels[] = { zeros.data(), zeros.data() };
    meter.process (channels, 2, static_cast<int> (zeros.size()));
    expectSilent ("after four seconds of silence");

    auto music = TestSignals::musicLike (48000.0, 48000 * 4, 2, 3);
    meter.process (music.getArrayOfReadPointers(), 2, music.getNumSamples());
    // Shows that the meter has left silence; without this the checks after the reset could pass
    // with nothing to clear.
    EXPECT_GT (meter.getIntegratedLoudness(), -40.0f);
    meter.reset();
    expectSilent ("after reset");
}
