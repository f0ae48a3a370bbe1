/*
 * Keeps the latest values in a ring that push overwrites from the oldest on and get scans in full.
 */
#include "RecentMinimum.h"

#include <algorithm>

namespace brickwall
{
void RecentMinimum::prepare (int length)
{
    ring.assign (static_cast<size_t> (std::max (1, length)), 1.0f);
    position = 0;
}

void RecentMinimum::fill (float value) noexcept
{
    std::fill (ring.begin(), ring.end(), value);
    position = 0;
}

void RecentMinimum::push (const float* values, int n) noexcept
{
    const auto length = static_cast<int> (ring.size());
    // Values that this same call would overwrite are skipped: 10 values pushed into a ring of 4
    // leave only the last 4.
    if (n > length)
    {
        values += n - length;
        n = length;
    }
    while (n > 0)
    {
        const auto run = std::min (n, length - position);
        std::copy (values, values + run, ring.begin() + position);
        values += run;
        n -= run;
        position += run;
        if (position == length)
            position = 0;
    }
}

float RecentMinimum::get() const noexcept
{
    return *std::min_element (ring.begin(), ring.end());
}
} // namespace brickwall
