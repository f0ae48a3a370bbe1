/*
 * Sends small buffers through SafeWavWriter and checks what ends up in the target file. One test
 * walks the full path of open, append and finish, then reads the integer words back; the other
 * lets the writer go before finish and expects the earlier file to be intact. Each test has its
 * own temporary folder.
 */
#include "AudioFiles.h"
#include "support/TemporaryFolder.h"
#include "tools/render/SafeWavWriter.h"
#include <gtest/gtest.h>
#include <cmath>

using plumora::render::SafeWavWriter;

TEST (SafeWavWriter, IntegerWordsAreTheSampleTimesTwoToTheBitsLessOneRoundedAndClipped)
{
    const float samples[] = { 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, std::nanf (""), 0.0f };
    plumora::test::TemporaryFolder temp;
    for (const int bits : { 16, 24 })
    {
        // At 16 bits this is 32768: 0.5 becomes 16384, -1.0 fits as -32768, but 1.0 would need
        // 32768 and is held at 32767.
        const int full = 1 << (bits - 1);
        const int expected[] = { full / 2, -full / 2, full - 1, -full, full - 1, -full, 0, 0 };
        juce::AudioBuffer<float> audio (1, 8);
        for (int i = 0; i < 8; ++i)
            audio.setSample (0, i, samples[i]);
        // One step either side of a half: rounding goes to the nearer word.
        audio.setSample (0, 7, 1.4f / (float) full);

        SafeWavWriter writer (temp.getChildFile ("out.wav"), bits);
        ASSERT_TRUE (writer.open (1, 48000.0).wasOk());
        ASSERT_TRUE (writer.append (audio, 0, 4).wasOk());
        // The second append must continue where the first ended, or the eight words would not come
        // back in order.
        ASSERT_TRUE (writer.append (audio, 4, 4).wasOk());
        ASSERT_TRUE (writer.finish().wasOk());
        // The three are 1.5, -1.5 and the NaN; 1.0 loses one step too but does not count.
        EXPECT_EQ (writer.getClippedSamples(), 3) << bits << " bits: beyond full scale, and not a number";

        const auto codes = plumora::test::readWavCodes (temp.getChildFile ("out.wav"));
        ASSERT_EQ (codes.bitsPerSample, bits);
        ASSERT_EQ (codes.channels.size(), 1u);
        ASSERT_EQ (codes.channels[0].size(), 8u);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (codes.channels[0][(size_t) i], expected[i]) << bits << " bits, sample " << samples[i];
        EXPECT_EQ (codes.channels[0][7], 1) << bits << " bits: 1.4 steps";
    }
}

TEST (SafeWavWriter, AWriterDroppedBeforeItFinishesLeavesNothing)
{
    plumora::test::TemporaryFolder temp;
    ASSERT_TRUE (temp.getChildFile ("out.wav").replaceWithText ("the previous render"));
    {
        // The inner scope destroys the writer after an append but without finish, before the
        // folder is inspected.
        SafeWavWriter writer (temp.getChildFile ("out.wav"), SafeWavWriter::floatBits);
        ASSERT_TRUE (writer.open (2, 44100.0).wasOk());
        juce::AudioBuffer<float> audio (2, 1000);
        audio.clear();
        ASSERT_TRUE (writer.append (audio, 0, 1000).wasOk());
    }
    EXPECT_EQ (temp.getChildFile ("out.wav").loadFileAsString(), "the previous render");
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "the temporary file was left behind";
}
