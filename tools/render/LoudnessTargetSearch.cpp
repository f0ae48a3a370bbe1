#include "LoudnessTargetSearch.h"
#include <algorithm>
#include <cmath>

namespace plumora::render
{
namespace
{
// Gains are compared on their grid; anything closer than this is the same step.
constexpr double sameGainDb = 1.0e-6;
// Where the limiter holds the output, loudness barely moves with the gain: a secant step is then
// allowed to cover up to a hundred times the remaining distance (it is clamped to the gain range).
constexpr double minimumSlopeLuPerDb = 0.01;

double snapToGrid (double gainDb)
{
    const double snapped = std::round (gainDb / LoudnessTargetSearch::gainStepDb) * LoudnessTargetSearch::gainStepDb;
    return std::abs (snapped) < 0.5 * LoudnessTargetSearch::gainStepDb ? 0.0 : snapped;   // never "-0.0"
}

/** A silent reading only says the output is under the absolute gate; the gate is the loudest it
    can be, which keeps a unit-slope step from it short of the target. */
double heardLufs (const LoudnessTargetSearch::Attempt& a)
{
    constexpr double absoluteGateLufs = -70.0;
    return std::isfinite (a.outputLufs) ? a.outputLufs : absoluteGateLufs;
}

double distance (const LoudnessTargetSearch::Attempt& a, double target) { return std::abs (a.outputLufs - target); }
} // namespace

LoudnessTargetSearch::LoudnessTargetSearch (double target, int rendersAllowed)
    : targetLufs (target), maximumRenders (std::max (1, rendersAllowed))
{
    jassert (std::isfinite (target));
}

std::optional<double> LoudnessTargetSearch::getNextGainDb() const
{
    return nextGainDb;
}

bool LoudnessTargetSearch::addMeasurement (double inputGainDb, double outputLufs)
{
    jassert (status == Status::searching && nextGainDb.has_value() && std::abs (inputGainDb - *nextGainDb) < sameGainDb);
    jassert (! std::isnan (outputLufs));

    const bool closest = attempts.empty() || distance ({ inputGainDb, outputLufs }, targetLufs) < distance (getClosest(), targetLufs);
    attempts.push_back ({ inputGainDb, outputLufs });

    // Each candidate lies strictly inside the bracket, so it replaces one of its ends.
    const Side side = outputLufs < targetLufs ? Side::below : Side::above;
    (side == Side::below ? below : above) = attempts.back();
    movedBefore = std::exchange (lastMoved, side);

    if (distance (getClosest(), targetLufs) <= toleranceLu)
        status = Status::met;
    else if (below && below->inputGainDb >= maximumGainDb - sameGainDb)
        status = Status::tooQuietAtMaximumGain;
    else if (above && above->inputGainDb <= minimumGainDb + sameGainDb)
        status = Status::tooLoudAtMinimumGain;
    else if (below && above && above->inputGainDb - below->inputGainDb <= gainStepDb + sameGainDb)
        status = Status::stepTooCoarse;
    else if ((int) attempts.size() >= maximumRenders)
        status = Status::renderLimitReached;

    nextGainDb = status == Status::searching ? chooseNextGain() : std::nullopt;
    return closest;
}

const LoudnessTargetSearch::Attempt& LoudnessTargetSearch::getClosest() const
{
    jassert (! attempts.empty());
    return *std::min_element (attempts.begin(), attempts.end(),
                              [this] (const Attempt& a, const Attempt& b) { return distance (a, targetLufs) < distance (b, targetLufs); });
}

std::optional<double> LoudnessTargetSearch::chooseNextGain() const
{
    double candidate = 0.0;
    if (below && above)
    {
        const double belowLufs = heardLufs (*below);
        const bool creeping = lastMoved == movedBefore;
        if (! creeping)
            candidate = below->inputGainDb + (targetLufs - belowLufs) * (above->inputGainDb - below->inputGainDb)
                                                 / (above->outputLufs - belowLufs);
        else if (lastMoved == Side::above)
            // Where the limiter bends the curve, interpolation keeps landing just over the target.
            // The stages after the input gain only hold loudness back, so the unit-slope step from
            // below stops short of the target, and it is exact where the limiter is not yet working
            // (should it overshoot after all, it narrows the bracket from the other side).
            candidate = below->inputGainDb + (targetLufs - belowLufs);
        else
            candidate = 0.5 * (below->inputGainDb + above->inputGainDb);
    }
    else
    {
        candidate = extrapolate();
    }

    // At least one step away from every gain already measured, and inside the bracket.
    const double lowest = below ? below->inputGainDb + gainStepDb : minimumGainDb;
    const double highest = above ? above->inputGainDb - gainStepDb : maximumGainDb;
    return snapToGrid (std::clamp (snapToGrid (candidate), snapToGrid (lowest), snapToGrid (highest)));
}

double LoudnessTargetSearch::extrapolate() const
{
    // Only one side of the target has been seen: step towards the other.
    const auto& known = below ? *below : *above;

    // Below the limiter loudness follows the gain one to one, and only more slowly beyond it, so a
    // slope of one never oversteps on the way up; the secant of the last two attempts says how much
    // the limiter has flattened the curve already.
    double slope = 1.0;
    if (attempts.size() >= 2)
    {
        const auto& previous = attempts[attempts.size() - 2];
        const auto& last = attempts.back();
        if (std::isfinite (previous.outputLufs) && std::abs (last.inputGainDb - previous.inputGainDb) > sameGainDb)
            slope = std::clamp ((last.outputLufs - previous.outputLufs) / (last.inputGainDb - previous.inputGainDb), minimumSlopeLuPerDb, 1.0);
    }
    return known.inputGainDb + (targetLufs - heardLufs (known)) / slope;
}

juce::String LoudnessTargetSearch::describeFailure (const juce::String& ceiling) const
{
    const auto target = formatLoudness (targetLufs);
    switch (status)
    {
        case Status::tooQuietAtMaximumGain:
        {
            const auto& loudest = *below;
            const auto reason = std::isfinite (loudest.outputLufs)
                                  ? "the loudest output reached is " + formatLoudness (loudest.outputLufs) + ", with input gain "
                                        + formatGain (loudest.inputGainDb)
                                  : "the output stays silent even with input gain " + formatGain (loudest.inputGainDb);
            return "cannot reach " + target + (ceiling.isNotEmpty() ? " at " + ceiling : juce::String()) + ": " + reason
                 + " (the highest); lower the target" + (ceiling.isNotEmpty() ? " or raise the ceiling" : "");
        }
        case Status::tooLoudAtMinimumGain:
            return "cannot reach " + target + ": even with input gain " + formatGain (above->inputGainDb)
                 + " (the lowest) the output measures " + formatLoudness (above->outputLufs);
        case Status::stepTooCoarse:
            return "cannot get within " + juce::String (toleranceLu, 1) + " LU of " + target + " in " + juce::String (gainStepDb, 1)
                 + " dB steps of input gain: " + formatGain (below->inputGainDb) + " gives " + formatLoudness (below->outputLufs)
                 + ", " + formatGain (above->inputGainDb) + " gives " + formatLoudness (above->outputLufs);
        case Status::renderLimitReached:
            return "stopped after " + juce::String (attempts.size()) + " renders without getting within " + juce::String (toleranceLu, 1)
                 + " LU of " + target + ": the closest, " + formatLoudness (getClosest().outputLufs) + ", came with input gain "
                 + formatGain (getClosest().inputGainDb);
        case Status::searching:
        case Status::met:
            break;
    }
    jassertfalse;
    return {};
}

juce::String LoudnessTargetSearch::formatGain (double gainDb)
{
    const double shown = snapToGrid (gainDb);
    return (shown > 0.0 ? "+" : "") + juce::String (shown, 1) + " dB";
}

juce::String LoudnessTargetSearch::formatLoudness (double lufs)
{
    return (std::isfinite (lufs) ? juce::String (lufs, 2) : juce::String (lufs < 0.0 ? "-inf" : "inf")) + " LUFS";
}
} // namespace plumora::render
