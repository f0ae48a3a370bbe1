#pragma once

#include "plugin/Effect.h"
#include "plugin/editor/VectorAverager.h"
#include "vedra/fft/FFT.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** One smoothed magnitude spectrum of a mono stream from the audio thread. A worker thread
    ("FFT Thread") pulls as many samples as real time has advanced, transforms the newest 8192 and
    builds the paths; the message thread only paints them. */
class FFTComponent : public juce::Component, private juce::Timer
{
public:
    FFTComponent (Effect& effect, SampleFIFO& fifo);
    ~FFTComponent() override;

    /** Message thread. */
    void setColours (juce::Colour line, juce::Colour fillTop, juce::Colour fillBottom);
    /** Any thread; the worker copies the range once per frame. */
    void setFrequencyRange (const juce::NormalisableRange<float>& range);
    void setLevelRange (const juce::NormalisableRange<float>& range);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

    static constexpr int fftOrder = 13, fftSize = 1 << fftOrder, numBins = fftSize / 2;
    static constexpr int workerRate = 60;
    /** Frames painted per second at most; a frame without new paths paints nothing. */
    static constexpr int paintRate = 30;

    /** Repaints when the worker has built new paths since the last frame (the component's own timer
        calls it paintRate times a second, unless an owner drives the frames). Message thread. */
    void paintNewFrame();
    /** The owner calls paintNewFrame from its own frame timer, so that one frame repaints everything once. */
    void driveFramesFromOwner() { stopTimer(); }

    /** Copy of the shown line path. */
    juce::Path getLinePath() const;

private:
    class FFTThread : public juce::Thread
    {
    public:
        explicit FFTThread (FFTComponent& o) : juce::Thread ("FFT Thread"), owner (o) {}
        void run() override;

    private:
        FFTComponent& owner;
    };

    void timerCallback() override { paintNewFrame(); }
    /** One worker frame: pull, window, transform, average, build the paths. */
    void runFrame();
    float getYForDb (const juce::NormalisableRange<float>& levels, float db, float height) const noexcept;
    void pullSamples (int needed) noexcept;
    void buildPaths (float sampleRate) noexcept;

    Effect& effect;
    SampleFIFO& fifo;
    VectorAverager<float> averager { numBins };
    juce::Colour lineColour = juce::Colours::grey, fillTop = juce::Colours::transparentBlack, fillBottom = juce::Colours::transparentBlack;
    juce::ColourGradient fillGradient;
    juce::Path shownLine, shownFill, workingLine, workingFill;
    vedra::FFT fft { fftOrder };
    const float lineThickness = 1.0f;
    std::vector<float> work, magnitudes, window, ring;
    int ringWriteIndex = 0;
    mutable juce::SpinLock pathLock;
    juce::SpinLock rangeLock;
    juce::NormalisableRange<float> frequencyRange, levelRange { -80.0f, 0.0f, 0.01f };
    std::chrono::steady_clock::time_point previousFrame;
    std::atomic<int> workerWidth { 0 }, workerHeight { 0 }, workerX { 0 };
    std::atomic<bool> analysisEnabled { true };
    std::atomic<int> pathVersion { 0 };
    int paintedVersion = -1;
    bool restingOnFloor = false; // the last paths were built from silence with nothing left to decay
    FFTThread worker { *this };
};
