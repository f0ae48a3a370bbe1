#include "BoxFilter.h"

#include "vedra/util/Simd.h"

#include <algorithm>

namespace brickwall
{
void BoxFilter::prepare (int maxLength)
{
    // At least one slot, so the clamp in fill has a valid range. A length set earlier survives if
    // it still fits.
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
        auto i = 0;
        // Four at a time: conversions, differences and averages in vectors, the sum value by value as below.
        using namespace vedra::simd;
        const Double2 scale { inverseLength, inverseLength };
        for (; i + 4 <= run; i += 4)
        {
            const auto in = load (values + i), out = load (slot + i);
            store (slot + i, in);
            const auto low = lowToDouble (in) - lowToDouble (out), high = highToDouble (in) - highToDouble (out);
            const auto first = total + low[0];
            const auto second = first + low[1];
            const auto third = second + high[0];
            total = third + high[1];
            store (values + i, toFloat (Double2 { first, second } * scale, Double2 { third, total } * scale));
        }
        for (; i < run; ++i)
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
