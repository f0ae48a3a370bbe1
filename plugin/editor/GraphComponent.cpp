/*
 * Draws the analyser panel: two child spectra and, over them, the frequency grid, the dB lines,
 * the FOCUS curve and the labels. Spectra, grid and curve share frequencyAxis, which keeps them
 * lined up. A new FOCUS amount or layout just raises curveDirty; the next paint takes the flag and
 * rebuilds the path in updateCurve. That relies on resized having filled pixelFrequencies, the
 * table of one frequency per pixel position at which the curve is evaluated.
 */
#include "GraphComponent.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/FocusCurve.h"

namespace
{
const std::vector<float>& defaultGrid()
{
    static const std::vector<float> grid { 20.0f, 100.0f, 300.0f, 1000.0f, 3000.0f, 5000.0f, 10000.0f, 20000.0f };
    return grid;
}

/** The axis every graph shows once laid out: 16 Hz to 25 kHz. */
const juce::NormalisableRange<float>& extendedAxis()
{
    static const auto axis = corvane::ParameterManager::ParamData::generateFrequencyRange (16.0f, 25000.0f, 0.0f, 1.0f);
    return axis;
}

const juce::Colour spectrumRed { 0xFFDC2626 }, curveRed { 0xFFEF4444 };
} // namespace

// Each analyser keeps references to the effect and one of its FIFOs and starts its worker while
// being constructed, so the effect must outlive this component. The axis up to 22 kHz set here
// holds until the first layout.
GraphComponent::GraphComponent (CorvaneAudioProcessor& p)
    : inputAnalyser (p.getEffect(), p.getEffect().inputFifo),
      outputAnalyser (p.getEffect(), p.getEffect().outputFifo),
      frequencyAxis (corvane::ParameterManager::ParamData::generateFrequencyRange (16.0f, 22000.0f, 0.0f, 1.0f)),
      gridFrequencies (defaultGrid())
{
    for (auto* analyser : { &inputAnalyser, &outputAnalyser })
    {
        analyser->setFrequencyRange (frequencyAxis);
        analyser->setLevelRange (spectrumLevels);
    }
    inputAnalyser.setColours (spectrumRed, spectrumRed.brighter (0.2f), spectrumRed.brighter (0.1f));
    outputAnalyser.setColours (spectrumRed, spectrumRed.darker (0.6f), spectrumRed.darker (0.3f));
    addAndMakeVisible (inputAnalyser);
    addAndMakeVisible (outputAnalyser);
    setOpaque (true); // an analyser's frame repaints the graph alone, not the window behind it
}

GraphComponent::~GraphComponent()
{
    cancelPendingUpdate();
}

void GraphComponent::setFocusAmount (float amount) noexcept
{
    // The amount is stored before the flag is raised, so a paint that takes the flag finds the new
    // value. A change arriving during a rebuild raises the flag again for the next paint.
    focusAmount = amount;
    curveDirty = true;
}

// Also called directly by resized. It hands the same axis to both analysers, as a change to one
// alone would shift its spectrum against the grid.
void GraphComponent::handleAsyncUpdate()
{
    frequencyAxis = extendedAxis();
    gridFrequencies = defaultGrid();
    inputAnalyser.setFrequencyRange (frequencyAxis);
    outputAnalyser.setFrequencyRange (frequencyAxis);
    repaint();
}

void GraphComponent::resized()
{
    const int w = getWidth();
    inputAnalyser.setBounds (0, 0, w, curveAreaHeight);
    outputAnalyser.setBounds (0, 0, w, curveAreaHeight);
    // One entry more than the width, for positions 0 to w inclusive: a width of 400 takes 401, the
    // last one at the axis end.
    curveLevels.assign (static_cast<size_t> (w + 1), 0.0f);
    pixelFrequencies.assign (static_cast<size_t> (w + 1), 0.0f);
    curveArea = { 0.0f, 0.0f, static_cast<float> (w), static_cast<float> (curveAreaHeight) };
    curveGradient = juce::ColourGradient (curveRed.withAlpha (static_cast<juce::uint8> (0)), 0.0f, 50.0f,
                                          curveRed.withAlpha (static_cast<juce::uint8> (0x26)), 0.0f, 201.0f, false);
    // Must come before the loop below, which converts pixel positions through the axis this call
    // installs.
    handleAsyncUpdate();
    for (int i = 0; i <= w; ++i)
        pixelFrequencies[static_cast<size_t> (i)] = w > 0 ? frequencyAxis.convertFrom0to1 (static_cast<float> (i) / static_cast<float> (w))
                                                          : frequencyAxis.start;
    // The levels were just reset to zero and the frequencies replaced, so the old path no longer
    // fits.
    curveDirty = true;
}

// With a curve area 171 high, 0 dB lands at 85.5 and +12 dB at 0.25 * 173 - 1 = 42.25. Levels
// beyond 24 dB either way are clamped to one unit outside the area, where the clip hides the line.
float GraphComponent::eqPathDbToY (float db) const noexcept
{
    const float p = curveLevelRange.convertTo0to1 (juce::jlimit (curveLevelRange.start, curveLevelRange.end, db));
    return (1.0f - p) * juce::jmax (curveArea.getHeight() + 2.0f, 0.0f) + curveArea.getY() - 1.0f;
}

// Frequencies off the axis are clamped to its ends, so 10 Hz lands at x = 0.
float GraphComponent::xForFrequency (float hz) const noexcept
{
    return static_cast<float> (getWidth()) * frequencyAxis.convertTo0to1 (juce::jlimit (frequencyAxis.start, frequencyAxis.end, hz));
}

juce::StringArray GraphComponent::getGridLabels() const
{
    juce::StringArray labels;
    // Thousands are cut to whole numbers: 3000 becomes "3k", while 1500 would read "1k".
    for (float f : gridFrequencies)
        labels.add (f >= 1000.0f ? juce::String (static_cast<int> (f / 1000.0f)) + "k" : juce::String (static_cast<int> (f)));
    return labels;
}

float GraphComponent::yForSpectrumDb (float db) const noexcept
{
    // As FFTComponent places its paths: the area's height and the line's thickness above and below.
    const float p = spectrumLevels.convertTo0to1 (juce::jlimit (spectrumLevels.start, spectrumLevels.end, db));
    // The 2.0f matches twice FFTComponent's lineThickness and has to change with it, or the lines
    // drift from the spectra. -20 dB gives 173 * 0.25 = 43.25.
    return (static_cast<float> (curveAreaHeight) + 2.0f) * (1.0f - p);
}

// Expects both tables to hold w + 1 entries, as resized leaves them, since it reads the levels
// from 0 to w.
void GraphComponent::updateCurve()
{
    const int w = getWidth();
    FocusCurve::levelsDb (FocusCurve::design (focusAmount.load()), pixelFrequencies, curveLevels);

    const float bottom = curveArea.getBottom() + 5.0f;
    curvePath.clear();
    curvePath.startNewSubPath (0.0f, eqPathDbToY (curveLevels[0]));
    for (int x = 1; x <= w; ++x)
        curvePath.lineTo (static_cast<float> (x), eqPathDbToY (curveLevels[static_cast<size_t> (x)]));
    // The outline closes five units outside the area on the right, bottom and left, so the stroke
    // along those sides is clipped away and just the curve shows.
    curvePath.lineTo (curveArea.getRight() + 5.0f, bottom);
    curvePath.lineTo (-5.0f, bottom);
    curvePath.lineTo (-5.0f, eqPathDbToY (curveLevels[0]));
    curvePath.closeSubPath();
    ++curveComputations;
}

void GraphComponent::paint (juce::Graphics& g)
{
    // Fills the whole component with an opaque colour, which setOpaque (true) obliges it to do.
    g.fillAll (juce::Colour (0xFFB91C1C));
}

// Runs after the analysers have painted, which puts the grid, curve and labels on top of the
// spectra.
void GraphComponent::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth();
    const auto width = static_cast<float> (w), area = static_cast<float> (curveAreaHeight);
    // The flag is taken before the width is tested; at zero width nothing is computed, and the
    // resize that gives a width raises it again.
    if (curveDirty.exchange (false) && w != 0)
        updateCurve();

    const juce::Colour lineRed = curveRed.withAlpha (static_cast<juce::uint8> (0x6E));
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentWhite, 0.0f, 0.0f, lineRed, 0.0f, static_cast<float> (getHeight()), false));
    for (float f : gridFrequencies)
    {
        const float x = xForFrequency (f);
        juce::Path line;
        line.startNewSubPath (x, area);
        line.lineTo (x, 0.0f);
        line.lineTo (x + 0.5f, 0.0f);
        line.lineTo (x + 0.5f, area);
        line.closeSubPath();
        g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The dB scale of the spectra: faint lines across, their levels at the left edge.
    g.setFont (corvane::captionFont (9.0f));
    for (float db : levelLines)
    {
        const float y = yForSpectrumDb (db);
        g.setColour (juce::Colour (0x2EFFFFFF));
        g.fillRect (40.0f, y, width - 40.0f, 0.5f);
        g.setColour (juce::Colour (0xB3FCA5A5));
        g.drawText (juce::String (static_cast<int> (db)) + " dB", juce::Rectangle<float> (4.0f, y - 5.0f, 36.0f, 10.0f),
                    juce::Justification::centredLeft);
    }

    // Empty until updateCurve has run at a width above zero.
    if (! curvePath.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (curveArea.toNearestInt());
        g.setGradientFill (curveGradient);
        g.fillPath (curvePath);
        g.setColour (juce::Colour (0xFFFECACA));
        g.strokePath (curvePath, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    juce::Path baseline;
    baseline.startNewSubPath (0.0f, area + 0.5f);
    baseline.lineTo (0.0f, area);
    baseline.lineTo (width, area);
    baseline.lineTo (width, area + 0.5f);
    baseline.closeSubPath();
    g.setColour (lineRed);
    g.strokePath (baseline, juce::PathStrokeType (0.5f));

    g.setColour (juce::Colour (0xFFFCA5A5));
    g.setFont (corvane::captionFont (11.0f));
    const auto labels = getGridLabels();
    for (size_t i = 0; i < gridFrequencies.size(); ++i)
    {
        const int x = juce::roundToInt (xForFrequency (gridFrequencies[i]));
        // The 30-unit box is centred on its grid line and starts 8 units below the curve area.
        // Labels and frequencies share the same order, so one index serves both.
        g.drawFittedText (labels[static_cast<int> (i)], x - 15, 179, 30, 30, juce::Justification::centredTop, 1);
    }
}
