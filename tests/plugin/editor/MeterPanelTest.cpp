/*
 * Checks the meter panel's texts, its reaction to music and silence, and what an open editor costs
 * in CPU time. Audio reaches the processor in two ways: MusicPlayer runs it in real time on its
 * own thread, while the silence test calls processBlock() and the panel's update() by turns on one
 * thread, so its result does not depend on timing. The panel's displayed state is read back
 * through getDisplay(). A MusicPlayer has to be destroyed before its processor.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/StressSignals.h"
#include "support/TemporaryUserFolders.h"
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace
{
/** Music through the processor in real time on its own thread, as a host plays it. */
class MusicPlayer
{
public:
    // The thread starts in the body, after the gain is applied, so it never reads samples that are
    // still being changed.
    MusicPlayer (CorvaneAudioProcessor& p, float gain) : processor (p)
    {
        music.applyGain (gain);
        thread = std::thread ([this] { run(); });
    }
    // Waits for the block in progress, so the processor is no longer in use once this returns.
    ~MusicPlayer()
    {
        stop = true;
        thread.join();
    }

    /** CPU seconds the player's thread (the processing) has used. */
    double cpuSeconds() const { return audioCpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        // The modulus keeps start + 512 inside the buffer. With 384000 samples it is 383488, or
        // 749 whole blocks, after which start returns to 0.
        for (int start = 0; ! stop; start = (start + 512) % (music.getNumSamples() - 512))
        {
            // The block is filled again each time because processBlock() overwrites it with its
            // output.
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, start, 512);
            processor.processBlock (block, midi);
            // Deadlines add up from a fixed start, 10666 microseconds apart, so processing time
            // does not stretch the period. After a late block, sleep_until returns at once until
            // the thread has caught up.
            next += std::chrono::microseconds (512 * 1000000 / 48000);
            timespec t {};
            // This clock counts the calling thread alone, so it must be read here and passed on
            // through the atomic.
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            audioCpu = static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
            std::this_thread::sleep_until (next);
        }
    }

    CorvaneAudioProcessor& processor;
    juce::AudioBuffer<float> music = plumora::test::StressSignals::musicLike (48000 * 8, 48000.0, 17);
    // Declared, like the other members, before the thread, which uses them as soon as it runs.
    std::atomic<bool> stop { false };
    std::atomic<double> audioCpu { 0.0 };
    std::thread thread;
};

// User plus system time of all threads in the process, the player's included; measureEditorCpu()
// takes that part off again.
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1.0e-6 * static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct MeterFixture : testing::Test
{
    MeterFixture()
    {
        // Settings that push the chain into gain reduction, which the music test expects to see
        // above 0 dB.
        auto& r = processor.getParameterManager();
        r.setValue (ParamIDs::push, 60.0f);
        r.setValue (ParamIDs::inputGain, 16.0f);
        r.setValue (ParamIDs::ceiling, -1.0f);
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
    // peakText() takes a linear gain, not decibels, so 0 has no finite level. Values above 0 dB
    // carry a plus sign.
    EXPECT_EQ (MeterPanel::peakText (0.0f), "-Inf");
    EXPECT_EQ (MeterPanel::peakText (juce::Decibels::decibelsToGain (-1.04f)), "-1.0");
    EXPECT_EQ (MeterPanel::peakText (juce::Decibels::decibelsToGain (0.5f)), "+0.5");
}

TEST_F (MeterFixture, MusicMovesTheMetersAndSnapshotsAtEverySize)
{
    // Outlives the editors of the loop, so music plays on while one size closes and the next
    // opens.
    MusicPlayer player (processor, 1.0f);
    for (int size : { 450, 600, 900 })
    {
        auto editor = openEditor (size);
        plumora::test::pumpMessages (1500); // about three seconds of music: loudness, peaks and history
        auto& panel = editor->getContent().getMeterPanel();
        // A reference, so the wait and the checks below see the panel's current texts.
        const auto& shown = panel.getDisplay();
        // Under a sanitizer on a loaded machine the player may fall behind real time.
        plumora::test::pumpMessagesUntil ([&] {
            return shown.shortTerm != "-" && shown.integrated != "-" && shown.truePeak != "-Inf" && shown.truePeakBar > 0
                   && editor->getContent().getGainReductionHistory().getNewestTotalDb() > 0.0f;
        }, 30000);
        EXPECT_NE (shown.shortTerm, "-") << "short-term loudness after three seconds";
        EXPECT_NE (shown.integrated, "-");
        EXPECT_NE (shown.truePeak, "-Inf");
        EXPECT_GT (shown.truePeakBar, 0);
        // Adding 1 to both sides drops a reduction too small to matter: it has to be large enough
        // to change 1.0f.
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
    // Drops the incomplete last block: 96000 samples give 187 whole ones.
    for (int start = 0; start + 512 <= music.getNumSamples(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, music, ch, start, 512);
        processor.processBlock (block, midi);
        // Every eighth block, about 85 ms of audio between updates.
        if (start % 4096 == 0)
            panel.update();
    }
    for (int i = 0; i < 12; ++i)
        panel.update();
    EXPECT_NE (panel.getDisplay().integrated, "-");

    for (int b = 0; b < 20; ++b) // the chain's tail out first
    {
        // Cleared inside the loop, since processBlock() leaves its output in the block.
        block.clear();
        processor.processBlock (block, midi);
    }
    panel.getResetButton().triggerClick();
    // The click is only posted, so it has to be delivered before the silence below is counted.
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    for (int i = 0; i < 3 * MeterPanel::frameRateHz; ++i) // three seconds of silence: peaks fall, holds end
    {
        block.clear();
        processor.processBlock (block, midi);
        panel.update();
    }
    EXPECT_EQ (panel.getDisplay().integrated, "-") << "reset forgets the programme ";
    // A copy, so later updates cannot change what they are compared with.
    const auto still = panel.getDisplay();
    for (int i = 0; i < 10; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        panel.update();
    }
    EXPECT_TRUE (panel.getDisplay() == still) << "nothing moves in silence, so nothing repaints";
}

// Not part of the suite (it times the machine): run with --gtest_also_run_disabled_tests. The window is on
// the (virtual) display with music or silence playing in real time; the editor's share is the process's CPU
// time less the player thread's, over ten seconds, in percent of one core (first without an editor).
namespace
{
void measureEditorCpu (MeterFixture& f, float gain)
{
    for (int size : { 0, 450, 600, 900 }) // 0: no editor, the harness's own share
    {
        // A new player for each size. A gain of 0 plays silence through the same processing.
        MusicPlayer player (f.processor, gain);
        auto editor = size > 0 ? f.openEditor (size) : nullptr;
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        // Two seconds to settle, so the cost of opening the window stays out of the measurement.
        plumora::test::pumpMessages (2000);
        const double startProcess = processCpuSeconds(), startAudio = player.cpuSeconds();
        const auto startWall = juce::Time::getMillisecondCounterHiRes();
        plumora::test::pumpMessages (10000);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - startWall) / 1000.0;
        // Process time less the player's share. With 3 s and 1 s used over 10 s of wall time, the
        // editor is printed as 20 % and the processing as 10 %. The run with size 0 gives the
        // amount to take off for the harness.
        const double editorCpu = (processCpuSeconds() - startProcess) - (player.cpuSeconds() - startAudio);
        std::printf ("editor at %d px, %s: %.1f %% of a core (processing %.1f %%)\n", size, gain > 0.0f ? "music" : "silence",
                     100.0 * editorCpu / wall, 100.0 * (player.cpuSeconds() - startAudio) / wall);
    }
}
} // namespace

TEST_F (MeterFixture, DISABLED_EditorCpuWithMusic) { measureEditorCpu (*this, 1.0f); }
TEST_F (MeterFixture, DISABLED_EditorCpuInSilence) { measureEditorCpu (*this, 0.0f); }
