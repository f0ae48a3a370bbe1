#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace plumora::render
{
/** Finds the input gain that brings a rendered output to a target integrated loudness. The caller
    renders each gain it is given and reports what it measured; the search only decides where to
    look next. Output loudness is taken to rise with the gain (never fall), but it may flatten out
    completely where the limiter holds the output at the ceiling, so extrapolating steps are secant
    steps assuming at most one LU per dB, and once the target is bracketed every candidate stays
    inside the bracket: interpolation, or, when it keeps moving the same end, a unit-slope step from
    below (the limiter side) or a bisection (the other). */
class LoudnessTargetSearch
{
public:
    static constexpr double toleranceLu = 0.1;
    static constexpr double gainStepDb = 0.1;       // the step of the input gain parameter
    static constexpr double minimumGainDb = -60.0;
    static constexpr double maximumGainDb = 60.0;
    static constexpr double startGainDb = 0.0;
    static constexpr int defaultMaximumRenders = 12;

    struct Attempt
    {
        double inputGainDb;
        double outputLufs;      // -infinity when the output is silent (below the absolute gate)
    };

    enum class Status
    {
        searching,
        met,                    // the closest attempt is within toleranceLu of the target
        tooQuietAtMaximumGain,  // even the highest gain leaves the output below the target
        tooLoudAtMinimumGain,   // even the lowest gain leaves the output above the target
        stepTooCoarse,          // two neighbouring gain steps straddle the target, both outside the tolerance
        renderLimitReached      // the most renders allowed, none within the tolerance
    };

    /** Searches for `targetLufs`, starting at startGainDb, with at most `maximumRenders` renders (at least 1). */
    explicit LoudnessTargetSearch (double targetLufs, int maximumRenders = defaultMaximumRenders);

    /** The input gain to render next, in dB on the gainStepDb grid; nothing once the search has ended. */
    std::optional<double> getNextGainDb() const;

    /** Records the integrated loudness measured with the gain getNextGainDb gave (finite or -infinity).
        True when this attempt is the closest to the target so far: the one whose render to keep. */
    bool addMeasurement (double inputGainDb, double outputLufs);

    Status getStatus() const noexcept { return status; }
    double getTargetLufs() const noexcept { return targetLufs; }

    /** Every attempt in the order made. */
    const std::vector<Attempt>& getAttempts() const noexcept { return attempts; }

    /** The attempt closest to the target; at least one measurement must have been added. */
    const Attempt& getClosest() const;

    /** Why the search ended without meeting the target, in one line that names what was reached;
        `ceiling` (e.g. "Output Max -6.0 dB", may be empty) says which setting held the output. */
    juce::String describeFailure (const juce::String& ceiling) const;

    /** A gain as the input gain parameter shows it: "+3.5 dB", "0.0 dB", "-12.0 dB". */
    static juce::String formatGain (double gainDb);

    /** A loudness to two decimals: "-14.03 LUFS", "-inf LUFS". */
    static juce::String formatLoudness (double lufs);

private:
    enum class Side { none, below, above };

    double targetLufs;
    int maximumRenders;
    Status status = Status::searching;
    std::vector<Attempt> attempts;
    std::optional<Attempt> below, above;    // the bracket: the highest gain measured under the target, the lowest over it
    std::optional<double> nextGainDb = startGainDb;
    Side lastMoved = Side::none, movedBefore = Side::none;

    std::optional<double> chooseNextGain() const;
    double extrapolate() const;
};
} // namespace plumora::render
