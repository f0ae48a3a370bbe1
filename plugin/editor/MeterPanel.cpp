/*
 * Draws the meter column from one state, shown. On a frame, update drains the pending readings
 * from meters, passes their gains to history, turns their peaks into falling bars and held marks,
 * and builds a new Display. That state replaces shown, and a repaint follows, only if the two
 * differ. paint reads shown and the layout from resized, not the meters, so a value has to pass
 * through update to become visible. Frames come from the panel's own timer until an owner stops it
 * and calls update itself.
 */
#include "MeterPanel.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include "corvane_framework/params/ParameterManager.h"
#include "plugin/ParamIDs.h"

namespace
{
const juce::Colour panelRed { 0xFFB91C1C }, captionPink { 0xFFFCA5A5 }, textPink { 0xFFFECACA }, barTrack { 0xFF991B1B },
    overYellow { 0xFFFDE047 };

// Silence becomes -100 dB and not minus infinity, so the arithmetic in follow and hold stays
// finite. The level fields start at the same value.
float toDb (float linear) noexcept { return juce::Decibels::gainToDecibels (linear, -100.0f); }

/** A peak meter's level: it follows a rise at once and falls at fallDbPerSecond. */
void follow (float& shownDb, float peakDb, float seconds) noexcept
{
    // One frame of 1/30 s lowers the level by 20 / 30 = 0.67 dB: after -6 dB and then silence the
    // next value is -6.67. The new peak is the lower limit, so the level can't drop below the
    // signal.
    shownDb = juce::jmax (peakDb, shownDb - MeterPanel::fallDbPerSecond * seconds);
}

/** A hold: the largest level of the last holdSeconds. */
void hold (float& heldDb, float& age, float peakDb, float seconds) noexcept
{
    // An equal peak renews the hold too. Once the age passes two seconds the held value drops
    // straight to the present peak, however low, and the age starts again from zero.
    age += seconds;
    if (peakDb >= heldDb || age > MeterPanel::holdSeconds)
    {
        heldDb = peakDb;
        age = 0.0f;
    }
}
} // namespace

// update uses this to decide on a repaint, so a field added to Display has to be compared here as
// well, or a change in it alone would stay off the screen.
bool MeterPanel::Display::operator== (const Display& o) const noexcept
{
    return momentary == o.momentary && shortTerm == o.shortTerm && integrated == o.integrated && range == o.range
           && truePeak == o.truePeak && samplePeak == o.samplePeak && reduction == o.reduction && truePeakBar == o.truePeakBar
           && samplePeakBar == o.samplePeakBar && truePeakHold == o.truePeakHold && samplePeakHold == o.samplePeakHold
           && ceilingMark == o.ceilingMark && over == o.over;
}

MeterPanel::MeterPanel (OutputMeters& m, corvane::ParameterManager& r, GainReductionHistory& h) : meters (m), registry (r), history (h)
{
    resetButton.setTooltip ("Restart the integrated loudness and the loudness range");
    resetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    resetButton.onClick = [this] { meters.requestLoudnessReset(); };
    addAndMakeVisible (resetButton);
    // An opaque component has nothing drawn behind it, so paint has to cover the whole area; its
    // fillAll does that.
    setOpaque (true);
    startTimerHz (frameRateHz);
}

// The timer stops before the members that update uses are destroyed.
MeterPanel::~MeterPanel() { stopTimer(); }

juce::String MeterPanel::loudnessText (float lufs)
{
    return lufs < -70.0f ? juce::String ("-") : juce::String (lufs, 1);
}

juce::String MeterPanel::peakText (float linear)
{
    // Full scale, 1.0, gives "0.0" without a sign, 2.0 gives "+6.0", and 0 gives -100 dB and so
    // "-Inf".
    const auto db = toDb (linear);
    return db <= -99.0f ? juce::String ("-Inf") : (db > 0.0f ? "+" : "") + juce::String (db, 1);
}

void MeterPanel::resized()
{
    resetButton.setBounds (getWidth() - 46, 4, 42, 16);
    // Only x, width and height count here; paint sets the y for each bar. The bar runs from 26 to
    // 38 pixels short of the right edge.
    barArea = { 26, 0, getWidth() - 64, 6 };
}

int MeterPanel::barX (float db) const noexcept
{
    // Maps -30..0 dB linearly onto the bar and clamps what lies outside. On a bar 100 wide, -6 dB
    // gives 24 / 30 = 0.8 and so 80; +3 dB gives 100.
    const auto p = (juce::jlimit (barFloorDb, 0.0f, db) - barFloorDb) / -barFloorDb;
    return juce::roundToInt (p * static_cast<float> (barArea.getWidth()));
}

void MeterPanel::update()
{
    std::array<OutputMeters::Reading, 64> batch;
    float seconds = 0.0f, truePeak = 0.0f, samplePeak = 0.0f;
    // Takes up to 64 readings a time until none are left, so a late frame catches up in one call.
    // The peaks are the largest of all the readings taken and seconds is their total length.
    for (int n; (n = meters.pop (batch.data(), static_cast<int> (batch.size()))) > 0;)
        for (int i = 0; i < n; ++i)
        {
            const auto& r = batch[static_cast<size_t> (i)];
            history.push (r.limiterGain, r.outputStageGain);
            seconds += r.seconds;
            truePeak = juce::jmax (truePeak, r.truePeak);
            samplePeak = juce::jmax (samplePeak, r.samplePeak);
        }
    history.flush();
    seconds = juce::jmax (seconds, 1.0f / frameRateHz); // no audio: the meters fall in real time

    // Without readings the peaks are still 0, that is -100 dB, so the bars fall at their normal
    // rate and the holds run out.
    follow (truePeakDb, toDb (truePeak), seconds);
    follow (samplePeakDb, toDb (samplePeak), seconds);
    hold (truePeakHoldDb, truePeakHoldAge, toDb (truePeak), seconds);
    hold (samplePeakHoldDb, samplePeakHoldAge, toDb (samplePeak), seconds);
    // The reduction is held like the peaks, but in positive dB, so the largest reduction wins. It
    // is read after the flush above.
    hold (reductionHoldDb, reductionHoldAge, history.getNewestTotalDb(), seconds);
    const auto ceilingDb = registry.isRegistered (ParamIDs::ceiling) ? registry.getValue (ParamIDs::ceiling) : 0.0f;

    // Starts from the present state, so that on frames which skip the texts the old ones stay and
    // compare equal.
    Display next = shown;
    next.truePeakBar = barX (truePeakDb);
    next.samplePeakBar = barX (samplePeakDb);
    next.truePeakHold = barX (truePeakHoldDb);
    next.samplePeakHold = barX (samplePeakHoldDb);
    next.ceilingMark = barX (ceilingDb);
    // The 0.05 dB margin is half of the last digit shown. With a ceiling of -1.0 a held peak of
    // -0.96 stays unlit and -0.94 lights. As the held peak is tested, the light lasts as long as
    // the hold.
    next.over = truePeakHoldDb > ceilingDb + 0.05f;
    // The numbers change ten times a second, slow enough to read.
    if (frame++ % (frameRateHz / 10) == 0)
    {
        // With 30 frames a second the divisor is 3: the texts are set on the first update and on
        // every third one after it, while the bars move on each.
        next.momentary = loudnessText (meters.getMomentaryLoudness());
        next.shortTerm = loudnessText (meters.getShortTermLoudness());
        next.integrated = loudnessText (meters.getIntegratedLoudness());
        const auto range = meters.getLoudnessRange();
        // The range has no "no value" test of its own; it shows "-" as long as the integrated
        // loudness does.
        next.range = meters.getIntegratedLoudness() < -70.0f ? juce::String ("-") : juce::String (range, 1);
        // peakText takes a linear level, so the held dB value is converted back. -100 dB returns
        // to 0 and shows as "-Inf".
        next.truePeak = peakText (juce::Decibels::decibelsToGain (truePeakHoldDb, -100.0f));
        next.samplePeak = peakText (juce::Decibels::decibelsToGain (samplePeakHoldDb, -100.0f));
        // Below 0.05 the number would round to "-0.0", so the sign is left out.
        next.reduction = reductionHoldDb < 0.05f ? juce::String ("0.0") : "-" + juce::String (reductionHoldDb, 1);
    }
    if (! (next == shown))
    {
        shown = next;
        repaint();
    }
}

void MeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelRed);
    const int w = getWidth();
    g.setColour (juce::Colour (0x33FFFFFF));
    g.fillRect (0, 0, 1, getHeight());

    const auto caption = [&] (const char* text, int y)
    {
        g.setColour (captionPink);
        g.setFont (corvane::captionFont (10.0f));
        g.drawText (text, 8, y, w - 16, 16, juce::Justification::centredLeft);
    };
    const auto row = [&] (const char* label, const juce::String& value, const char* unit, int y, juce::Colour valueColour)
    {
        g.setFont (corvane::captionFont (10.0f));
        g.setColour (captionPink);
        g.drawText (label, 8, y, 24, 18, juce::Justification::centredLeft);
        g.drawText (unit, w - 30, y, 26, 18, juce::Justification::centredLeft);
        g.setColour (valueColour);
        g.setFont (corvane::captionFont (14.0f));
        g.drawText (value, 30, y, w - 64, 18, juce::Justification::centredRight);
    };

    caption ("LOUDNESS", 4);
    row ("M", shown.momentary, "LUFS", 22, juce::Colours::white);
    row ("S", shown.shortTerm, "LUFS", 40, juce::Colours::white);
    row ("I", shown.integrated, "LUFS", 58, juce::Colours::white);
    row ("LRA", shown.range, "LU", 76, textPink);

    caption ("OUTPUT", 100);
    const auto bar = [&] (int y, int level, int held, bool lit)
    {
        const auto area = barArea.withY (y);
        g.setColour (barTrack);
        g.fillRect (area);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        // The white part ends at the ceiling mark and the rest is yellow: level 90 with the mark
        // at 80 gives 80 white and 10 yellow pixels.
        g.fillRect (area.withWidth (juce::jmin (level, shown.ceilingMark)));
        if (level > shown.ceilingMark)
        {
            g.setColour (overYellow);
            g.fillRect (area.withLeft (area.getX() + shown.ceilingMark).withWidth (level - shown.ceilingMark));
        }
        g.setColour (lit ? overYellow : juce::Colours::white);
        // The held mark is two pixels wide around its position; the limit at 0 keeps it from
        // starting left of the bar.
        g.fillRect (area.getX() + juce::jmax (0, held - 1), y - 1, 2, area.getHeight() + 2);
        g.setColour (captionPink);
        // Drawn last and three pixels taller at both ends, so the ceiling line stays visible over
        // the bar and the held mark.
        g.fillRect (area.getX() + shown.ceilingMark, y - 3, 1, area.getHeight() + 6);
    };
    row ("TP", shown.truePeak, "dB", 116, shown.over ? overYellow : juce::Colours::white);
    bar (136, shown.truePeakBar, shown.truePeakHold, shown.over);
    row ("SP", shown.samplePeak, "dB", 146, juce::Colours::white);
    // The sample peak's held mark stays white, though its bar still turns yellow past the ceiling.
    bar (166, shown.samplePeakBar, shown.samplePeakHold, false);
    row ("GR", shown.reduction, "dB", 178, textPink);
}

void MeterPanel::ResetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The half-pixel inset puts the one-pixel outline inside the bounds, where it isn't clipped.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (down ? 0xFF7F1D1D : (highlighted ? 0xFF991B1B : 0x00000000)));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (juce::Colour (0xFFFCA5A5));
    g.drawRoundedRectangle (area, 8.0f, 1.0f);
    g.setFont (corvane::captionFont (9.0f));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred);
}
