#include "vedra/drive/CompensationCurve.h"

#include <algorithm>
#include <cmath>

namespace vedra
{
void CompensationCurve::clear()
{
    points.clearQuick();
    segments.clearQuick();
}

void CompensationCurve::copyFrom (const CompensationCurve& other)
{
    clear();
    points.addArray (other.points);
    segments.addArray (other.segments);
    logDomain = other.logDomain;
}

void CompensationCurve::addPoint (float x, float y)
{
    int index = 0;
    while (index < points.size() && points.getReference (index).x < x)
        ++index;

    if (index < points.size() && points.getReference (index).x == x)
        points.getReference (index).y = y;
    else
        points.insert (index, { x, y });

    rebuildSegments();
}

void CompensationCurve::rebuildSegments()
{
    segments.clearQuick();
    const int n = points.size();
    if (n < 2)
        return;

    // Make-up against drive is close to a power law (exactly 1 / drive where the model is linear),
    // which parabolas in linear units miss by up to a decibel between sweep points; in log-log units
    // they follow it. Non-positive points cannot be taken there, so such a curve stays linear.
    logDomain = std::all_of (points.begin(), points.end(), [] (const Point& p) { return p.x > 0.0f && p.y > 0.0f; });
    const auto toDomain = [this] (float v) { return logDomain ? std::log (static_cast<double> (v)) : static_cast<double> (v); };

    for (int j = 0; j < n - 1; ++j)
    {
        const double xStart = toDomain (points.getReference (j).x), xEnd = toDomain (points.getReference (j + 1).x);
        if (n == 2)
        {
            const double slope = (toDomain (points.getReference (1).y) - toDomain (points.getReference (0).y)) / (xEnd - xStart);
            segments.add ({ static_cast<float> (xStart), static_cast<float> (xEnd), 0.0f, static_cast<float> (slope),
                            static_cast<float> (toDomain (points.getReference (0).y) - slope * xStart) });
            break;
        }

        // The first interval has no left neighbour, so it shares the parabola of its right one.
        const int centre = juce::jmax (1, j);
        const double x0 = toDomain (points.getReference (centre - 1).x), y0 = toDomain (points.getReference (centre - 1).y);
        const double x1 = toDomain (points.getReference (centre).x), y1 = toDomain (points.getReference (centre).y);
        const double x2 = toDomain (points.getReference (centre + 1).x), y2 = toDomain (points.getReference (centre + 1).y);

        // Lagrange basis of the three points, expanded into y = (a x + b) x + c.
        const double w0 = y0 / ((x0 - x1) * (x0 - x2));
        const double w1 = y1 / ((x1 - x0) * (x1 - x2));
        const double w2 = y2 / ((x2 - x0) * (x2 - x1));
        const double a = w0 + w1 + w2;
        const double b = -(w0 * (x1 + x2) + w1 * (x0 + x2) + w2 * (x0 + x1));
        const double c = w0 * x1 * x2 + w1 * x0 * x2 + w2 * x0 * x1;

        segments.add ({ static_cast<float> (xStart), static_cast<float> (xEnd),
                        static_cast<float> (a), static_cast<float> (b), static_cast<float> (c) });
    }
}

float CompensationCurve::getValue (float x) const noexcept
{
    const int n = points.size();
    if (n == 0)
        return 1.0f;

    const auto first = points.getReference (0), last = points.getReference (n - 1);
    if (n == 1 || x <= first.x)
        return first.y;
    if (x >= last.x)
        return last.y;

    const float u = logDomain ? std::log (x) : x;
    // Segments are sorted and contiguous: the first whose end reaches u holds it.
    const auto* found = std::lower_bound (segments.begin(), segments.end(), u,
                                          [] (const Segment& s, float value) { return s.xEnd < value; });
    if (found == segments.end())
        return last.y;
    const float v = (found->a * u + found->b) * u + found->c;
    return logDomain ? std::exp (v) : v;
}
} // namespace vedra
