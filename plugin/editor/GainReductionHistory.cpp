/*
 * Keeps the latest gain reductions in two rings, the limiter's alone and the sum of both stages,
 * and draws them as filled shapes hanging from the top edge. push overwrites the oldest column and
 * notes whether the picture changes; flush turns any number of pushes into at most one repaint.
 * The fields are shared without a lock, so pushing, flushing and painting belong on one thread.
 */
#include "GainReductionHistory.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
// A gain of 0.5 gives about 6.02 dB, a gain of 0 stops at 100 dB, and boosts count as no
// reduction.
float reductionDb (float gain) noexcept { return gain >= 1.0f ? 0.0f : -juce::Decibels::gainToDecibels (gain, -100.0f); }
} // namespace

// At least two columns, because paint divides the width by the count minus one.
GainReductionHistory::GainReductionHistory (int columns)
    : limiterDb (static_cast<size_t> (juce::jmax (2, columns)), 0.0f), totalDb (limiterDb)
{
    setInterceptsMouseClicks (false, false);
}

void GainReductionHistory::push (float limiterGain, float outputStageGain)
{
    newest = (newest + 1) % static_cast<int> (limiterDb.size());
    // Gains in series multiply, so their decibels add: 0.5 and 0.5 give about 12.04 dB in total.
    const auto l = reductionDb (limiterGain), t = l + reductionDb (outputStageGain);
    const auto i = static_cast<size_t> (newest);
    // Under a hundredth of a dB nothing shows: while no column shows anything the picture stands still.
    const bool leaving = totalDb[i] > visibleDb, arriving = t > visibleDb;
    visibleColumns += (arriving ? 1 : 0) - (leaving ? 1 : 0);
    // leaving counts by itself so that the picture is repainted once more when its last visible
    // column drops out. It has to be read before the slot is overwritten below.
    moved = moved || leaving || visibleColumns > 0;
    limiterDb[i] = l;
    totalDb[i] = t;
}

void GainReductionHistory::flush()
{
    if (moved)
        repaint();
    moved = false;
}

float GainReductionHistory::depthForDb (float db) noexcept
{
    // 3 dB gives 48 * sqrt (0.25) = 24 units; 12 dB and more give 48.
    return depthUnits * std::sqrt (juce::jlimit (0.0f, rangeDb, db) / rangeDb);
}

float GainReductionHistory::getNewestLimiterDb() const noexcept { return limiterDb[static_cast<size_t> (newest)]; }
float GainReductionHistory::getNewestTotalDb() const noexcept { return totalDb[static_cast<size_t> (newest)]; }

void GainReductionHistory::paint (juce::Graphics& g)
{
    const auto n = static_cast<int> (totalDb.size());
    const auto w = static_cast<float> (getWidth());
    const auto step = w / static_cast<float> (n - 1);
    // A square-root scale: a fraction of a dB shows, twelve fill the strip.
    const auto depth = [] (float db) { return depthForDb (db); };
    const auto layer = [&] (const std::vector<float>& values)
    {
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        for (int k = 0; k < n; ++k) // oldest on the left
            p.lineTo (static_cast<float> (k) * step, depth (values[static_cast<size_t> ((newest + 1 + k) % n)]));
        p.lineTo (w, 0.0f);
        p.closeSubPath();
        return p;
    };
    g.setColour (juce::Colour (0x66FFFFFF));
    // The total goes first and the limiter's share over it, so the band left showing below is the
    // output stage's.
    g.fillPath (layer (totalDb));
    g.setColour (juce::Colour (0x99FFFFFF));
    g.fillPath (layer (limiterDb));

    // The scale on the right edge: the caption, ticks at 1, 3 and 12 dB, the last two labelled.
    g.setFont (corvane::captionFont (9.0f));
    g.setColour (juce::Colour (0xB3FECACA));
    g.drawText ("GR dB", juce::Rectangle<float> (w - 40.0f, 2.0f, 38.0f, 10.0f), juce::Justification::centredRight);
    for (float db : { 1.0f, 3.0f, 12.0f })
    {
        const float y = depth (db);
        g.setColour (juce::Colour (0x40FFFFFF));
        g.drawHorizontalLine (juce::roundToInt (y), w - 26.0f, w);
        g.setColour (juce::Colour (0xB3FECACA));
        // A label at 1 dB would span y 4 to 14 and run into the caption, which ends at 12.
        if (db >= 3.0f)
            g.drawText ("-" + juce::String (static_cast<int> (db)), juce::Rectangle<float> (w - 24.0f, y - 10.0f, 22.0f, 10.0f),
                        juce::Justification::centredRight);
    }
}
