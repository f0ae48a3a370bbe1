#include "SampleDelay.h"

#include <algorithm>

namespace brickwall
{
void SampleDelay::prepare (int maxLength)
{
    ring.assign (static_cast<size_t> (std::max (0, maxLength)), 0.0f);
    fill (std::min (length, static_cast<int> (ring.size())), 0.0f);
}

void SampleDelay::fill (int newLength, float value) noexcept
{
    length = std::clamp (newLength, 0, static_cast<int> (ring.size()));
    std::fill (ring.begin(), ring.begin() + length, value);
    position = 0;
}

void SampleDelay::process (float* values, int n) noexcept
{
    if (length == 0)
        return;

    // Runs up to the end of the ring are plain swaps, with no wrap check per value.
    while (n > 0)
    {
        const auto run = std::min (n, length - position);
        std::swap_ranges (values, values + run, ring.data() + position);
        values += run;
        n -= run;
        position += run;
        if (position == length)
            position = 0;
    }
}
} // namespace brickwall
