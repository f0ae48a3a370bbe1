#include "SlidingMin.h"

#include <algorithm>
#include <limits>

namespace brickwall
{
namespace
{
constexpr auto infinity = std::numeric_limits<float>::infinity();
}

void SlidingMin::prepare (int newMaxWindow)
{
    maxWindow = std::max (0, newMaxWindow);
    history.assign (static_cast<size_t> (maxWindow) + 1, 0.0f);
    suffix.assign (static_cast<size_t> (maxWindow) + 2, infinity);
    window = std::min (window, maxWindow);
    reset();
}

void SlidingMin::setWindow (int newWindow) noexcept
{
    const auto clamped = std::clamp (newWindow, 0, maxWindow);
    if (clamped == window)
        return;
    window = clamped;
    startBlock();
}

void SlidingMin::reset() noexcept
{
    remembered = 0;
    historyPosition = 0;
    startBlock();
}

void SlidingMin::startBlock() noexcept
{
    // Values that no window can reach any more count as +inf.
    const auto length = window + 1;
    const auto reachable = std::min (remembered, length);
    const auto capacity = static_cast<int> (history.size());
    auto index = historyPosition;
    auto lowest = infinity;
    suffix[static_cast<size_t> (length)] = infinity;
    for (int k = length - 1; k >= length - reachable; --k)
    {
        index = (index == 0 ? capacity : index) - 1;
        lowest = std::min (lowest, history[static_cast<size_t> (index)]);
        suffix[static_cast<size_t> (k)] = lowest;
    }
    std::fill (suffix.begin(), suffix.begin() + (length - reachable), lowest);
    prefix = infinity;
    blockPosition = 0;
}

void SlidingMin::process (float* values, int n) noexcept
{
    const auto length = window + 1;
    const auto capacity = static_cast<int> (history.size());
    while (n > 0)
    {
        // Runs that neither end a block nor wrap the history.
        const auto run = std::min ({ n, length - blockPosition, capacity - historyPosition });
        auto* recent = history.data() + historyPosition;
        const auto* towardsEnd = suffix.data() + blockPosition + 1;
        auto low = prefix;
        for (int i = 0; i < run; ++i)
        {
            const auto value = values[i];
            recent[i] = value;
            low = std::min (low, value);
            values[i] = std::min (towardsEnd[i], low);
        }
        prefix = low;
        values += run;
        n -= run;
        remembered = std::min (remembered + run, length);
        historyPosition += run;
        if (historyPosition == capacity)
            historyPosition = 0;
        blockPosition += run;
        if (blockPosition == length)
            startBlock();
    }
}
} // namespace brickwall
