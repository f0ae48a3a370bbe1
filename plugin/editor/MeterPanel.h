#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/OutputMeters.h"
#include "plugin/editor/GainReductionHistory.h"

namespace corvane { class ParameterManager; }

/** The meter column beside the graph: loudness (momentary, short-term, integrated in LUFS and the
    loudness range in LU, with RESET), the output's true peak and sample peak as bars with a two-second
    hold, OUTPUT MAX marked on them and the true-peak text and bar end lit where the peak passed it,
    and the gain reduction of the last second. A 30 Hz timer takes the processor's readings (and feeds
    the gain-reduction history); it repaints only when something it shows has changed. Message thread. */
class MeterPanel : public juce::Component, private juce::Timer
{
public:
    MeterPanel (OutputMeters& meters, corvane::ParameterManager& registry, GainReductionHistory& history);
    ~MeterPanel() override;

    /** What the panel shows; two equal states paint the same. */
    struct Display
    {
        juce::String momentary, shortTerm, integrated, range, truePeak, samplePeak, reduction;
        int truePeakBar = 0, samplePeakBar = 0, truePeakHold = 0, samplePeakHold = 0, ceilingMark = 0; // x in bar units
        bool over = false;
        bool operator== (const Display& other) const noexcept;
    };

    /** Takes the pending readings and updates the display, as the panel's timer does frameRateHz times
        a second unless an owner drives the frames. */
    void update();
    /** The owner calls update from its own frame timer, so that one frame repaints everything once. */
    void driveFramesFromOwner() { stopTimer(); }
    const Display& getDisplay() const noexcept { return shown; }
    /** The loudness texts: one decimal, "-" below -70 LUFS or before a value. */
    static juce::String loudnessText (float lufs);
    static juce::String peakText (float linear);

    static constexpr int frameRateHz = 30;
    static constexpr float barFloorDb = -30.0f, holdSeconds = 2.0f, fallDbPerSecond = 20.0f;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Button& getResetButton() noexcept { return resetButton; }

private:
    void timerCallback() override { update(); }
    /** x on the bars of a level in dB. */
    int barX (float db) const noexcept;

    struct ResetButton : juce::Button
    {
        ResetButton() : juce::Button ("RESET") {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    OutputMeters& meters;
    corvane::ParameterManager& registry;
    GainReductionHistory& history;
    ResetButton resetButton;
    juce::Rectangle<int> barArea;
    Display shown;

    float truePeakDb = -100.0f, samplePeakDb = -100.0f, truePeakHoldDb = -100.0f, samplePeakHoldDb = -100.0f;
    float truePeakHoldAge = 0.0f, samplePeakHoldAge = 0.0f, reductionHoldDb = 0.0f, reductionHoldAge = 0.0f;
    int frame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPanel)
};
