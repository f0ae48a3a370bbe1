#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

/** The gain reduction of the limiting stages over the last seconds, scrolling right to left and
    hanging from the top edge: the soft-knee limiter's share and, below it, the OUTPUT MAX stage's.
    Drawn over the graph; it takes no clicks. Repaints only when what it shows moves. Message thread. */
class GainReductionHistory : public juce::Component
{
public:
    /** columns readings across the width (about 10 ms each). */
    explicit GainReductionHistory (int columns = 400);

    /** Appends a reading: the gains of the two stages (linear, 1 = none). */
    void push (float limiterGain, float outputStageGain);
    /** Repaints when a reading since the last call has moved the picture. */
    void flush();

    /** Depth in design units of a reduction in dB: depthUnits * sqrt (dB / rangeDb), at most depthUnits. */
    static float depthForDb (float db) noexcept;
    static constexpr float depthUnits = 48.0f, rangeDb = 12.0f;
    /** The newest column's reductions in dB (positive). */
    float getNewestLimiterDb() const noexcept;
    float getNewestTotalDb() const noexcept;

    void paint (juce::Graphics& g) override;

private:
    std::vector<float> limiterDb, totalDb; // rings
    static constexpr float visibleDb = 0.01f;
    int newest = 0, visibleColumns = 0;
    bool moved = false;
};
