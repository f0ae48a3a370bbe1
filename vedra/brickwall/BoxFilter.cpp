#include "BoxFilter.h"

#include <algorithm>

namespace brickwall
{
void BoxFilter::prepare (int maxLength)
{
    ring.assign (static_cast<size_t> (std::max (1, maxLength)), 0.0f);
    fill (std::min (length, static_cast<int> (ring.size())), 1.0f);
}

void BoxFilter::fill (int newLength, float value) noexcept
{
    length = std::clamp (newLength, 1, static_cast<int> (ring.size()));
    std::fill (ring.begin(), ring.begin() + length, value);
    inverseLength = 1.0 / length;
    sum = static_cast<double> (length) * static_cast<double> (value);
    position = 0;
}

void BoxFilter::process (float* values, int n) noexcept
{
    // The sum stays in a register, and runs up to the end of the ring need no wrap check per value.
    auto total = sum;
    while (n > 0)
    {
        const auto run = std::min (n, length - position);
        auto* slot = ring.data() + position;
        for (int i = 0; i < run; ++i)
        {
            const auto value = values[i];
            total += static_cast<double> (value) - static_cast<double> (slot[i]);
            slot[i] = value;
            values[i] = static_cast<float> (total * inverseLength);
        }
        values += run;
        n -= run;
        position += run;
        if (position == length)
            position = 0;
    }
    sum = total;
}
} // namespace brickwall
