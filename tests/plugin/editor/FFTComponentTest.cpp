#include <gtest/gtest.h>
#include "corvane_framework/params/ParameterManager.h"
#include "plugin/editor/FFTComponent.h"
#include "support/MessagePump.h"
#include <thread>

namespace
{
/** Streams a sine (or silence) into a FIFO faster than real time, as a running host would. */
class Feeder
{
public:
    /** The first samples already have the given amplitude: a louder start would linger in the average. */
    Feeder (SampleFIFO& f, double rate, float startAmplitude = 1.0f)
        : amplitude (startAmplitude), fifo (f), sampleRate (rate), thread ([this] { run(); })
    {
    }
    ~Feeder()
    {
        stop = true;
        thread.join();
    }
    std::atomic<float> amplitude;

private:
    void run()
    {
        double phase = 0.0;
        while (! stop)
        {
            while (fifo.getNumReady() < 2048)
            {
                fifo.push (amplitude.load() * static_cast<float> (std::sin (phase)));
                phase += juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    SampleFIFO& fifo;
    double sampleRate;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** The highest point of the spectrum line (smallest y) and its x. */
juce::Point<float> peakOf (const juce::Path& path)
{
    juce::Point<float> best { 0.0f, 1.0e9f };
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo && it.y1 < best.y && it.x1 >= 0.0f && it.x1 < 600.0f)
            best = { it.x1, it.y1 };
    return best;
}

/** The line's y at the column nearest to x. */
float yAt (const juce::Path& path, float x)
{
    float bestY = 0.0f, bestDistance = 1.0e9f;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo && std::abs (it.x1 - x) < bestDistance)
        {
            bestDistance = std::abs (it.x1 - x);
            bestY = it.y1;
        }
    return bestY;
}

float yToDb (float y, float height) { return (1.0f - y / (height + 2.0f)) * 80.0f - 80.0f; }
} // namespace

TEST (FFTComponent, SinePeaksAtItsGridLineAndDecaysWhenItStops)
{
    Effect effect;
    effect.setSampleRate (48000.0);
    FFTComponent analyser (effect, effect.inputFifo);
    analyser.setFrequencyRange (corvane::ParameterManager::ParamData::generateFrequencyRange (16.0f, 25000.0f, 0.0f, 1.0f));
    analyser.setBounds (0, 0, 600, 171);

    Feeder feeder (effect.inputFifo, 48000.0, 0.1f); // -20 dBFS: inside the display's range
    const float expectedX = 600.0f * std::log2 (1000.0f / 16.0f) / std::log2 (25000.0f / 16.0f);
    // The average rises over about half a second of frames; a loaded machine may run fewer frames,
    // so wait for the reading rather than for a fixed time.
    auto settled = [&] { return yToDb (peakOf (analyser.getLinePath()).y, 171.0f) > -9.0f; };
    plumora::test::pumpMessagesUntil (settled, 30000);
    const auto peak = peakOf (analyser.getLinePath());
    EXPECT_NEAR (peak.x, expectedX, 2.0f) << "a 1 kHz peak sits on the 1 kHz grid line";
    const float peakDb = yToDb (peak.y, 171.0f);
    EXPECT_NEAR (peakDb, -8.0f, 1.0f) << "the display reads 4x the window-normalised bin magnitude";

    feeder.amplitude = 0.0f;
    const auto silenceStart = juce::Time::getMillisecondCounterHiRes();
    float decayedDb = peakDb;
    while (decayedDb > peakDb - 10.0f && juce::Time::getMillisecondCounterHiRes() - silenceStart < 30000.0)
    {
        plumora::test::pumpMessages (20);
        decayedDb = yToDb (yAt (analyser.getLinePath(), peak.x), 171.0f);
    }
    const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - silenceStart;
    EXPECT_LE (decayedDb, peakDb - 10.0f) << "the peak falls once the sine stops";
    // 0.8616 per frame is -1.29 dB per 16.7 ms frame: it can never fall faster than that.
    const double mostFrames = elapsedMs / (1000.0 / FFTComponent::workerRate) + 2.0;
    EXPECT_GE (decayedDb, peakDb - 1.3 * mostFrames) << "after " << elapsedMs << " ms";
}

TEST (FFTComponent, WithoutAudioTheDisplayStaysAndADisabledParentStopsTheAnalysis)
{
    Effect effect;
    effect.setSampleRate (48000.0);
    juce::Component parent;
    FFTComponent analyser (effect, effect.inputFifo);
    parent.addAndMakeVisible (analyser);
    analyser.setBounds (0, 0, 600, 171);
    {
        Feeder feeder (effect.inputFifo, 48000.0);
        plumora::test::pumpMessages (400);
    }
    const auto frozen = analyser.getLinePath();
    // Drain what is left, then nothing arrives: the frames are skipped and the picture stays. A frame
    // takes at least one wait (1000 / workerRate whole ms) of samples, so fewer than that stay in the
    // FIFO for good; the frame that took the last of them then finishes its paths.
    const int fewestPerFrame = 48000 / 1000 * (1000 / FFTComponent::workerRate);
    plumora::test::pumpMessagesUntil ([&] { return effect.inputFifo.getNumReady() < fewestPerFrame; });
    plumora::test::pumpMessages (300);
    const auto stopped = analyser.getLinePath();
    plumora::test::pumpMessages (200);
    EXPECT_EQ (analyser.getLinePath().toString(), stopped.toString()) << "no audio, no change";

    parent.setEnabled (false);
    {
        Feeder feeder (effect.inputFifo, 48000.0);
        plumora::test::pumpMessages (300);
        EXPECT_EQ (analyser.getLinePath().toString(), stopped.toString()) << "a disabled graph is not analysed";
        EXPECT_GT (effect.inputFifo.getNumReady(), 0) << "samples wait in the FIFO";
    }
}
