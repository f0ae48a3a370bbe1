#pragma once

#include "plugin/editor/FFTComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>

class CorvaneAudioProcessor;

/** The panel under the header: the input and output spectra (the output drawn over the input), a
    logarithmic frequency grid with labels, and the filled curve of the tonal shape FOCUS applies.
    The curve is recomputed only after a FOCUS or layout change. Message thread, except
    setFocusAmount (any thread). */
class GraphComponent : public juce::Component, private juce::AsyncUpdater, public juce::SettableTooltipClient
{
public:
    explicit GraphComponent (CorvaneAudioProcessor& processor);
    ~GraphComponent() override;

    /** amount is the FOCUS value x 0.01 (0..1); the curve is redrawn at the next paint. */
    void setFocusAmount (float amount) noexcept;
    float getFocusAmount() const noexcept { return focusAmount.load(); }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}

    /** y of a curve level in dB: +24 dB at -1, 0 dB at the middle of the curve area, -24 dB at its bottom + 1. */
    float eqPathDbToY (float db) const noexcept;
    /** x of a frequency on the current axis at the current width. */
    float xForFrequency (float hz) const noexcept;
    /** The grid's label texts in order ("20" ... "20k"). */
    juce::StringArray getGridLabels() const;
    /** y where the spectra draw a level in dB (the analysers' scale: 0 dB at the top, -80 dB at the
        bottom of the curve area). */
    float yForSpectrumDb (float db) const noexcept;
    /** The levels of the dB scale's lines, labelled at the left edge. */
    static constexpr std::array<float, 3> levelLines { -20.0f, -40.0f, -60.0f };

    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    const std::vector<float>& getCurveLevels() const noexcept { return curveLevels; }
    const std::vector<float>& getPixelFrequencies() const noexcept { return pixelFrequencies; }
    /** How often the curve has been computed (a FOCUS or layout change each). */
    int getCurveComputations() const noexcept { return curveComputations; }
    FFTComponent& getInputAnalyser() noexcept { return inputAnalyser; }
    FFTComponent& getOutputAnalyser() noexcept { return outputAnalyser; }

    static constexpr int curveAreaHeight = 171;

private:
    void handleAsyncUpdate() override;
    void updateCurve();

    FFTComponent inputAnalyser, outputAnalyser;
    juce::ColourGradient curveGradient;
    juce::NormalisableRange<float> frequencyAxis, spectrumLevels { -80.0f, 0.0f, 0.01f }, curveLevelRange { -24.0f, 24.0f, 0.01f };
    std::vector<float> gridFrequencies, curveLevels, pixelFrequencies;
    juce::Rectangle<float> curveArea;
    juce::Path curvePath;
    std::atomic<bool> curveDirty { true };
    std::atomic<float> focusAmount { 0.5f };
    int curveComputations = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphComponent)
};
