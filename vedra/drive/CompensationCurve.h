#pragma once

#include <juce_core/juce_core.h>

namespace vedra
{
/** Make-up gain against drive: measured points (x = linear drive, y = linear make-up gain), looked up
    through piecewise parabolas, each through a point and its two neighbours, fitted to the logarithms
    of x and y (to x and y themselves when a point is not positive). Editing allocates; lookup is
    real-time safe. */
class CompensationCurve
{
public:
    /** Removes every point (the curve then reads 1 everywhere). */
    void clear();

    /** Becomes a copy of the other curve, in the storage it has when that is large enough (a curve
        of as many points as before: no allocation). */
    void copyFrom (const CompensationCurve& other);

    /** Inserts a point keeping x sorted; a point with the same x takes the new y. Rebuilds the parabolas. */
    void addPoint (float x, float y);

    /** The make-up gain at drive x: 1 without points, the single y with one, a straight line (in the
        fitting units) with two, the parabolas otherwise; beyond the ends the end gains hold. */
    float getValue (float x) const noexcept;

    struct Point
    {
        float x, y;
    };

    int getNumPoints() const noexcept { return points.size(); }
    Point getPoint (int index) const noexcept { return points[index]; }

private:
    struct Segment
    {
        float xStart, xEnd, a, b, c;
    };

    void rebuildSegments();

    juce::Array<Point> points;
    juce::Array<Segment> segments; // bounds and coefficients in the fitting units
    bool logDomain = true;
};
} // namespace vedra
