#include <gtest/gtest.h>
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/StressSignals.h"
#include "support/TemporaryUserFolders.h"
#include <thread>

namespace
{
/** Music through the processor in real time on its own thread, as a host plays it. */
class MusicPlayer
{
public:
    MusicPlayer (CorvaneAudioProcessor& p, float gain) : processor (p)
    {
        music.applyGain (gain);
        thread = std::thread ([this] { run(); });
    }
    ~MusicPlayer()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        for (int start = 0; ! stop; start = (start + 512) % (music.getNumSamples() - 512))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, start, 512);
            processor.processBlock (block, midi);
            next += std::chrono::microseconds (512 * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    CorvaneAudioProcessor& processor;
    juce::AudioBuffer<float> music = plumora::test::StressSignals::musicLike (48000 * 8, 48000.0, 17);
    std::atomic<bool> stop { false };
    std::thread thread;
};

struct MeterFixture : testing::Test
{
    MeterFixture()
    {
        auto& r = processor.getParameterManager();
        r.setValue ("push", 60.0f);
        r.setValue ("input_gain", 12.0f);
        r.setValue ("ceiling", -1.0f);
        processor.prepareToPlay (48000.0, 512);
    }
    std::unique_ptr<CorvaneAudioProcessorEditor> openEditor (int size)
    {
        std::unique_ptr<CorvaneAudioProcessorEditor> editor (static_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
        editor->setSize (size, size);
        return editor;
    }

    plumora::test::TemporaryUserFolders folders;
    CorvaneAudioProcessor processor;
};
} // namespace

TEST (MeterTexts, LoudnessAndPeakTexts)
{
    struct Case { float value; const char* loudness; const char* peak; };
    for (const auto& c : { Case { -9.84f, "-9.8", "" }, Case { -70.5f, "-", "-" }, Case { -300.0f, "-", "-" } })
        EXPECT_EQ (MeterPanel::loudnessText (c.value), c.loudness) << c.value;
    EXPECT_EQ (MeterPanel::peakText (0.0f), "-Inf");
    EXPECT_EQ (MeterPanel::peakText (juce::Decibels::decibelsToGain (-1.04f)), "-1.0");
    EXPECT_EQ (MeterPanel::peakText (juce::Decibels::decibelsToGain (0.5f)), "+0.5");
}

TEST_F (MeterFixture, MusicMovesTheMetersAndSnapshotsAtEverySize)
{
    MusicPlayer player (processor, 1.0f);
    for (int size : { 450, 600, 900 })
    {
        auto editor = openEditor (size);
        plumora::test::pumpMessages (1500); // about three seconds of music: loudness, peaks and history
        auto& panel = editor->getContent().getMeterPanel();
        const auto& shown = panel.getDisplay();
        EXPECT_NE (shown.shortTerm, "-") << "short-term loudness after three seconds";
        EXPECT_NE (shown.integrated, "-");
        EXPECT_NE (shown.truePeak, "-Inf");
        EXPECT_GT (shown.truePeakBar, 0);
        EXPECT_GT (editor->getContent().getGainReductionHistory().getNewestTotalDb() + 1.0f, 1.0f) << "PUSH and INPUT drive the limiters";
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (plumora::test::Snapshot::write (image, "editor_meters_" + juce::String (size)));
    }
}

TEST_F (MeterFixture, SilenceLeavesTheMetersStillAndResetClearsTheLoudness)
{
    auto editor = openEditor (600);
    auto& panel = editor->getContent().getMeterPanel();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto music = plumora::test::StressSignals::musicLike (48000 * 2, 48000.0, 4);
    for (int start = 0; start + 512 <= music.getNumSamples(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, music, ch, start, 512);
        processor.processBlock (block, midi);
        if (start % 4096 == 0)
            panel.update();
    }
    for (int i = 0; i < 12; ++i)
        panel.update();
    EXPECT_NE (panel.getDisplay().integrated, "-");

    for (int b = 0; b < 20; ++b) // the chain's tail out first
    {
        block.clear();
        processor.processBlock (block, midi);
    }
    panel.getResetButton().triggerClick();
    plumora::test::pumpMessages (5);
    for (int i = 0; i < 3 * MeterPanel::frameRateHz; ++i) // three seconds of silence: peaks fall, holds end
    {
        block.clear();
        processor.processBlock (block, midi);
        panel.update();
    }
    EXPECT_EQ (panel.getDisplay().integrated, "-") << "reset forgets the programme ";
    const auto still = panel.getDisplay();
    for (int i = 0; i < 10; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        panel.update();
    }
    EXPECT_TRUE (panel.getDisplay() == still) << "nothing moves in silence, so nothing repaints";
}
