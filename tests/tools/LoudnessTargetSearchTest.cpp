// The input-gain search on loudness curves of known shape, standing in for renders.
#include "tools/render/LoudnessTargetSearch.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

using plumora::render::LoudnessTargetSearch;
using Status = LoudnessTargetSearch::Status;

namespace
{
using Curve = std::function<double (double gainDb)>;
// The loudness a curve returns when nothing is measurable. Such a reading offers the search no
// finite distance to the target.
constexpr double silent = -std::numeric_limits<double>::infinity();

/** Follows the input one to one until the limiter holds it: a smooth knee of width `kneeLu` up to `maximumLufs`. */
Curve limitedCurve (double lufsAtZeroGain, double maximumLufs, double kneeLu = 2.0)
{
    // Captures by value, because the curve is called after this function has returned.
    return [=] (double gainDb)
    {
        const double unlimited = lufsAtZeroGain + gainDb;
        // With -15 at zero gain, a maximum of -8 and a knee of 2, gain 0 gives -8 - 2 ln(1 +
        // e^3.5) = -15.06, gain 7 gives -8 - 2 ln 2 = -9.39, and gain 60 gives -8.00. The curve
        // always rises but flattens near the top, where a small change in loudness needs a large
        // change in gain.
        return maximumLufs - kneeLu * std::log1p (std::exp ((maximumLufs - unlimited) / kneeLu));
    };
}

/** Runs the search to its end on `curve`, checking on the way that every gain asked for is a new
    step of the 0.1 dB grid inside the range, and that the kept attempt is the closest one. */
LoudnessTargetSearch runSearch (const Curve& curve, double targetLufs, int maximumRenders = LoudnessTargetSearch::defaultMaximumRenders)
{
    LoudnessTargetSearch search (targetLufs, maximumRenders);
    std::set<long> tried;
    // NaN equals nothing, itself included, so the comparison after the loop fails if the search
    // never reported an attempt worth keeping.
    double keptGainDb = std::numeric_limits<double>::quiet_NaN();
    // Each gain handed out is answered with one measurement before the next is requested; an empty
    // result ends the search.
    while (const auto gainDb = search.getNextGainDb())
    {
        // Tenths of a dB are not exact in binary, so the grid check allows a small error and the
        // set stores the rounded step number. A gain of 6.8 dB is recorded as 68.
        const double tenths = *gainDb / LoudnessTargetSearch::gainStepDb;
        EXPECT_NEAR (tenths, std::round (tenths), 1.0e-6) << *gainDb << " dB is off the 0.1 dB grid";
        EXPECT_GE (*gainDb, LoudnessTargetSearch::minimumGainDb);
        EXPECT_LE (*gainDb, LoudnessTargetSearch::maximumGainDb);
        EXPECT_TRUE (tried.insert (std::lround (tenths)).second) << *gainDb << " dB was rendered twice";
        // A true return means this attempt is the closest so far, the moment at which a caller
        // would keep its render.
        if (search.addMeasurement (*gainDb, curve (*gainDb)))
            keptGainDb = *gainDb;
        // Keeps a search that ignores its cap from looping forever; the size check below then
        // reports it.
        if (search.getAttempts().size() > (size_t) maximumRenders)
            break;
    }
    EXPECT_LE (search.getAttempts().size(), (size_t) maximumRenders);
    // Compares exactly: both sides should be the very gain the search handed out.
    EXPECT_EQ (keptGainDb, search.getClosest().inputGainDb) << "the render kept is not the closest attempt";
    return search;
}
} // namespace

TEST (LoudnessTargetSearch, EndsWithTheRightVerdictOnEachKindOfCurve)
{
    struct Case
    {
        const char* what;
        Curve curve;
        double targetLufs;
        Status expected;
        int maxRenders;     // what the search may need on this curve
    };
    // On the straight curves the answer can be worked out by hand: -20 + g = -14 needs 6 dB, and
    // -20 + 0.5 g = -11 needs 18 dB. In the last row -14.25 would need 1.15 dB, but 1.1 gives
    // -14.5 and 1.2 gives -14.0, both 0.25 LU away. The curve that is silent below 30 dB reaches
    // -50 at a gain of 50.
    const Case cases[] = {
        { "below the limiter, one to one", [] (double g) { return -20.0 + g; }, -14.0, Status::met, 2 },
        { "compressed two to one", [] (double g) { return -20.0 + 0.5 * g; }, -11.0, Status::met, 5 },
        { "just under where the limiter holds the output", limitedCurve (-15.0, -8.0), -8.3, Status::met, 6 },
        { "the target lies in the flat top of the curve", limitedCurve (-15.0, -8.0, 0.5), -8.05, Status::met, 6 },
        { "quieter than the material", limitedCurve (-15.0, -8.0), -40.0, Status::met, 3 },
        { "silent until the gain lifts it over the gate", [] (double g) { return g < 30.0 ? silent : -100.0 + g; }, -50.0, Status::met, 4 },
        { "the ceiling holds the output below the target", limitedCurve (-15.0, -8.0), -6.0, Status::tooQuietAtMaximumGain, 5 },
        { "silent at every gain", [] (double) { return silent; }, -20.0, Status::tooQuietAtMaximumGain, 8 },
        { "too loud even at the lowest gain", [] (double g) { return 0.0 + g; }, -65.0, Status::tooLoudAtMinimumGain, 3 },
        { "five LU per dB: no 0.1 dB step lands within 0.1 LU", [] (double g) { return -20.0 + 5.0 * g; }, -14.25,
          Status::stepTooCoarse, 12 },
    };
    for (const auto& c : cases)
    {
        // Runs under the default cap, so maxRenders is a separate and purely diagnostic limit on
        // how quickly the search gets there.
        const auto search = runSearch (c.curve, c.targetLufs);
        EXPECT_EQ (search.getStatus(), c.expected) << c.what << ": " << search.describeFailure ("Output Max -6.0 dB");
        EXPECT_LE ((int) search.getAttempts().size(), c.maxRenders) << c.what << ": renders needed";
        // Only a met target promises closeness; the other verdicts end with a closest attempt
        // outside the tolerance.
        if (c.expected == Status::met)
            EXPECT_NEAR (search.getClosest().outputLufs, c.targetLufs, LoudnessTargetSearch::toleranceLu) << c.what;
    }
}

TEST (LoudnessTargetSearch, MeetsEveryReachableTargetOfLimitedCurvesWithinTheRenderCap)
{
    // Material from very quiet to already loud, limiters from hard to soft, targets over the whole
    // reachable range up to a tenth of an LU under the loudest the limiter lets through.
    int worstRenders = 0;
    for (const double lufsAtZeroGain : { -45.0, -23.0, -14.0, -6.0 })
        for (const double maximumLufs : { -12.0, -7.0, -3.0 })
            for (const double kneeLu : { 0.3, 2.0, 6.0 })
            {
                const auto curve = limitedCurve (lufsAtZeroGain, maximumLufs, kneeLu);
                // A soft knee stays short of its maximum even at full gain: material at -45 with a
                // limit of -3 and a knee of 6 tops out near -3.29. Targets are therefore bounded
                // by this value, not by maximumLufs.
                const double loudest = curve (LoudnessTargetSearch::maximumGainDb);
                // The starting point is reachable on every curve, since even material at -6 LUFS
                // drops to about -66 at the lowest gain.
                for (double target = -60.0; target < loudest - 0.1; target += 1.7)
                {
                    const auto search = runSearch (curve, target);
                    EXPECT_EQ (search.getStatus(), Status::met)
                        << "material at " << lufsAtZeroGain << " LUFS, limiter at " << maximumLufs << " LUFS (knee " << kneeLu
                        << " LU), target " << target << " LUFS: " << search.describeFailure ({});
                    worstRenders = std::max (worstRenders, (int) search.getAttempts().size());
                }
            }
    // Checked once over the whole sweep, so the failure shows the highest count rather than one
    // line per target.
    EXPECT_LE (worstRenders, 8) << "renders needed at worst";
}

TEST (LoudnessTargetSearch, FailuresNameWhatWasReached)
{
    struct Case
    {
        const char* what;
        Curve curve;
        double targetLufs;
        int maximumRenders;
        // Every fragment listed must appear in the message.
        std::vector<const char*> expectedInMessage;
    };
    // The render cap row stops the search after two renders, before it can settle: at +6.8 dB its
    // curve gives -8 - 2 ln(1 + e^0.1) = -9.49 LUFS, still 1.19 LU short of -8.30. The other rows
    // fail because of the curve itself, whatever the cap.
    const Case cases[] = {
        { "held by the ceiling", limitedCurve (-15.0, -8.0), -6.0, 12,
          { "cannot reach -6.00 LUFS at Output Max -6.0 dB", "the loudest output reached is -8.00 LUFS, with input gain +60.0 dB",
            "raise the ceiling" } },
        { "silent", [] (double) { return silent; }, -20.0, 12, { "the output stays silent even with input gain +60.0 dB" } },
        { "too loud", [] (double g) { return g; }, -65.0, 12, { "even with input gain -60.0 dB (the lowest) the output measures -60.00 LUFS" } },
        { "render cap", limitedCurve (-15.0, -8.0), -8.3, 2, { "stopped after 2 renders without getting within 0.1 LU of -8.30 LUFS: the closest, -9.49 LUFS, came with input gain +6.8 dB" } },
        { "steps too coarse", [] (double g) { return -20.0 + 5.0 * g; }, -14.25, 12,
          { "in 0.1 dB steps of input gain: +1.1 dB gives -14.50 LUFS, +1.2 dB gives -14.00 LUFS" } },
    };
    for (const auto& c : cases)
    {
        const auto search = runSearch (c.curve, c.targetLufs, c.maximumRenders);
        // A met target has no failure to describe, so the message is requested only past this
        // point.
        ASSERT_NE (search.getStatus(), Status::met) << c.what;
        const auto message = search.describeFailure ("Output Max -6.0 dB");
        for (const auto* expected : c.expectedInMessage)
            EXPECT_TRUE (message.contains (expected)) << c.what << ": '" << expected << "' missing in: " << message;
        EXPECT_FALSE (message.containsChar ('\n')) << c.what;
    }
}
