/*
 * Tests the loudness meter against a reference implementation and against figures that can be
 * worked out by hand. The meter gathers samples into sub-blocks and gives a new loudness when one
 * completes, over a 400 ms window, whatever pieces the signal arrives in; so the tests feed whole
 * sub-blocks before they read, or stop one sample short on purpose. prepare fixes the sub-block
 * length from the sample rate, and the tests ask the meter for that length afterwards.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ReferenceLoudnessMeter.h"
#include "support/TestSignals.h"
#include "vedra/metering/LUFSProcessor.h"

using plumora::test::ReferenceLoudnessMeter;
using plumora::test::TestSignals;

namespace
{
/** Feeds [start, start + n) of the buffer to the meter in random pieces (0 and 1 samples included). */
void feedInRandomPieces (vedra::LUFSProcessor& meter, const juce::AudioBuffer<float>& buffer, int start, int n,
                         juce::Random& random)
{
    const juce::dsp::AudioBlock<const float> whole (buffer);
    for (int done = 0; done < n;)
    {
        // One piece in four has 0 or 1 sample, the others 0 to 2999, cut to what is left of n. An
        // empty piece is processed too but doesn't advance done; pieces may be longer than the
        // block size given to prepare.
        const int piece = juce::jmin (n - done, random.nextInt (4) == 0 ? random.nextInt (2) : random.nextInt (3000));
        meter.process (whole.getSubBlock (static_cast<size_t> (start + done), static_cast<size_t> (piece)));
        done += piece;
    }
}

juce::AudioBuffer<float> fiveChannelPink (int numSamples)
{
    auto buffer = TestSignals::pinkNoise (numSamples, 5, 55);
    const float gains[] = { 1.0f, 0.5f, 0.8f, 0.3f, 0.6f }; // surround channels 3 and 4 at their own levels
    for (int ch = 0; ch < 5; ++ch)
        buffer.applyGain (ch, 0, numSamples, gains[ch]);
    return buffer;
}
} // namespace

TEST (LUFSProcessor, MomentaryLoudnessAgreesWithLibebur128)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        juce::AudioBuffer<float> signal;
    };
    const int seconds = 3;
    Case cases[] = {
        { "1 kHz sine at -23 dBFS", 48000.0, TestSignals::sine (1000.0, juce::Decibels::decibelsToGain (-23.0f), 48000.0, seconds * 48000) },
        { "pink noise", 44100.0, TestSignals::pinkNoise (seconds * 44100, 1, 7) },
        { "music-like, two channels", 48000.0, TestSignals::musicLike (48000.0, seconds * 48000, 2, 11) },
        { "pink noise, five channels with surround weights", 48000.0, fiveChannelPink (seconds * 48000) },
        { "music-like at 96 kHz", 96000.0, TestSignals::musicLike (96000.0, seconds * 96000, 2, 13) },
    };

    juce::Random random (1770);
    for (auto& c : cases)
    {
        const int channels = c.signal.getNumChannels();
        vedra::LUFSProcessor meter;
        meter.prepare (c.sampleRate, 512, channels);
        ReferenceLoudnessMeter reference (channels, c.sampleRate);

        // At 48 kHz w is 1600, so 3 s give 90 sub-blocks, of which the first 11 are skipped below
        // because the window is 12 long. A rest shorter than w is left out by the division.
        const int w = meter.getSubBlockLength();
        const int numSubBlocks = c.signal.getNumSamples() / w;
        // -1000 lies far below the loudness of these signals, so the first full window replaces
        // it.
        double worstDifference = 0.0, referenceMaximum = -1000.0;
        for (int k = 0; k < numSubBlocks; ++k)
        {
            feedInRandomPieces (meter, c.signal, k * w, w, random);
            reference.addFrames (c.signal, k * w, w);
            if (k + 1 < meter.getMomentaryLength())
                continue; // the reference window is shorter than 400 ms until then
            const double expected = reference.getMomentaryLufs();
            referenceMaximum = juce::jmax (referenceMaximum, expected);
            worstDifference = juce::jmax (worstDifference, std::abs (meter.getMomentaryLoudness() - expected));
        }
        EXPECT_LT (worstDifference, 0.1) << c.what << ": largest momentary difference " << worstDifference << " LU";
        EXPECT_NEAR (meter.getMaximumMomentaryLoudness(), referenceMaximum, 0.1) << c.what << ": maximum momentary";
    }
}

TEST (LUFSProcessor, FullScaleSineInOneChannelReadsAboutMinus3Point05)
{
    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        auto signal = TestSignals::sine (1000.0, 1.0f, rate, static_cast<int> (rate));
        // The silent second channel adds no energy, so the reading is that of the one sine; a
        // full-scale sine has mean square 0.5, which is -3.01 dB.
        juce::AudioBuffer<float> stereo (2, signal.getNumSamples());
        stereo.clear();
        stereo.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());

        vedra::LUFSProcessor meter;
        meter.prepare (rate, stereo.getNumSamples(), 2);
        meter.process (juce::dsp::AudioBlock<const float> (stereo));
        EXPECT_NEAR (meter.getMomentaryLoudness(), -3.05f, 0.03f) << "at " << rate << " Hz";
    }
}

TEST (LUFSProcessor, SubBlockRateFollowsTheDivisorRule)
{
    struct Case
    {
        double sampleRate;
        int subBlocksPerSecond, subBlockLength, momentaryLength;
    };
    // The length is the rate divided by the count, 48000 / 30 = 1600, and the momentary window is
    // 0.4 s of sub-blocks, 0.4 * 30 = 12. At 32000 Hz 30 doesn't divide, but 40 does: 800 samples
    // and a window of 16.
    const Case cases[] = {
        { 44100.0, 30, 1470, 12 }, { 48000.0, 30, 1600, 12 }, { 88200.0, 30, 2940, 12 },
        { 96000.0, 30, 3200, 12 }, { 176400.0, 30, 5880, 12 }, { 192000.0, 30, 6400, 12 },
        { 22050.0, 30, 735, 12 },
        { 32000.0, 40, 800, 16 },    // not divisible by 30: the next multiple of ten that divides
        { 11025.0, 10, 1102, 4 },    // odd, no multiple of ten divides: 10, and 1102.5 rounds to even
        { 44100.5, 30, 1470, 12 },   // only the whole part of the rate is tested
    };
    for (const auto& c : cases)
    {
        vedra::LUFSProcessor meter;
        meter.prepare (c.sampleRate, 64, 1);
        EXPECT_EQ (vedra::LUFSProcessor::getSubBlocksPerSecond (c.sampleRate), c.subBlocksPerSecond) << c.sampleRate << " Hz";
        EXPECT_EQ (meter.getSubBlockLength(), c.subBlockLength) << c.sampleRate << " Hz";
        EXPECT_EQ (meter.getMomentaryLength(), c.momentaryLength) << c.sampleRate << " Hz";
        // The ring holds three seconds of sub-blocks, 90 at the usual 30 per second.
        EXPECT_EQ (meter.getRingLength(), 3 * c.subBlocksPerSecond) << c.sampleRate << " Hz";
    }
}

TEST (LUFSProcessor, LoudnessAppearsOnlyWhenASubBlockCompletesAndReadsLowUntil400ms)
{
    const double rate = 48000.0;
    auto signal = TestSignals::sine (1000.0, 0.5f, rate, 48000);
    vedra::LUFSProcessor meter;
    meter.prepare (rate, 4096, 1);
    const int w = meter.getSubBlockLength();
    const juce::dsp::AudioBlock<const float> block (signal);

    // 1599 of 1600 samples: the sub-block lacks one, and the single sample of the next call
    // completes it.
    meter.process (block.getSubBlock (0, static_cast<size_t> (w - 1)));
    EXPECT_EQ (meter.getMomentaryLoudness(), -300.0f) << "an incomplete sub-block must not produce a loudness";
    meter.process (block.getSubBlock (static_cast<size_t> (w - 1), 1));
    const float afterOne = meter.getMomentaryLoudness();

    // The other 11 sub-blocks in one call of 17600 samples, well over the 4096 given to prepare.
    meter.process (block.getSubBlock (static_cast<size_t> (w), static_cast<size_t> (w * (meter.getMomentaryLength() - 1))));
    const float afterWindow = meter.getMomentaryLoudness();
    // One sub-block of twelve is divided by the full 400 ms: 10 log10 (12) = 10.79 dB low.
    EXPECT_NEAR (afterWindow - afterOne, 10.0f * std::log10 (static_cast<float> (meter.getMomentaryLength())), 0.05f);
    // Half the amplitude is 6.02 dB less than the full-scale reading: -3.05 - 6.02 = -9.07.
    EXPECT_NEAR (afterWindow, -9.07f, 0.05f) << "-6.02 dBFS sine";
    EXPECT_EQ (meter.getMaximumMomentaryLoudness(), afterWindow);

    meter.reset();
    EXPECT_EQ (meter.getMomentaryLoudness(), -300.0f);
    EXPECT_EQ (meter.getMaximumMomentaryLoudness(), -300.0f);
}

TEST (LUFSProcessor, SilenceReadsMinus300AndProcessingDoesNotAllocate)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    vedra::LUFSProcessor meter;
    meter.prepare (48000.0, 256, 2);
    {
        // The scope limits the count to process; prepare has already run.
        plumora::test::AllocationCounter allocations;
        meter.process (juce::dsp::AudioBlock<const float> (silence)); // longer than the prepared block
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // The logarithm of zero energy would be -inf; the meter reports its floor of -300 instead.
    EXPECT_EQ (meter.getMomentaryLoudness(), -300.0f);
    EXPECT_EQ (meter.getMaximumMomentaryLoudness(), -300.0f);
}
