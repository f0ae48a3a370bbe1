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
} // namespace brickwall
