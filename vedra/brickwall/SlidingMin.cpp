/*
 * Computes a sliding minimum in place. Incoming values go into a ring and lower a running prefix;
 * a full block makes startBlock turn the ring's newest values into suffix minima for the next
 * block. A window change rebuilds the same table early from that ring, so remembered input
 * survives it.
 */
#include "SlidingMin.h"

#include <algorithm>
#include <limits>

namespace brickwall
{
namespace
{
constexpr auto infinity = std::numeric_limits<float>::infinity();
}

SlidingMin::SlidingMin() { prepare (0); }

void SlidingMin::prepare (int newMaxWindow)
{
    maxWindow = std::max (0, newMaxWindow);
    history.assign (static_cast<size_t> (maxWindow) + 1, 0.0f);
    // One slot more than the longest block: the last value of a block reads suffix[length], which
    // must be +inf so that the prefix alone decides.
    suffix.assign (static_cast<size_t> (maxWindow) + 2, infinity);
    // Must precede reset, whose startBlock indexes both buffers by window.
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
    // The newest value sits just before historyPosition; the reachable ones lie in at most two runs of
    // the ring. Values that no window can reach any more count as +inf.
    const auto length = window + 1;
    const auto capacity = static_cast<int> (history.size());
    auto remaining = std::min (remembered, length);
    // Filled from newest to oldest: with window 2 and values 5, 3, 4 the table becomes 3, 3, 4,
    // +inf.
    auto* minimum = suffix.data() + length;
    *minimum = infinity;
    auto lowest = infinity;
    for (auto end = historyPosition; remaining > 0;)
    {
        if (end == 0)
            end = capacity;
        const auto run = std::min (remaining, end);
        const auto* value = history.data() + end;
        for (int k = 0; k < run; ++k)
        {
            lowest = std::min (lowest, *--value);
            *--minimum = lowest;
        }
        end -= run;
        remaining -= run;
    }
    // With fewer values than length, the older slots take the minimum of all remembered ones, or
    // +inf if there are none.
    std::fill (suffix.data(), minimum, lowest);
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
            // Stores the input before values[i] is overwritten, since startBlock needs raw values,
            // not minima.
            recent[i] = value;
            low = std::min (low, value);
            values[i] = std::min (towardsEnd[i], low);
        }
        prefix = low;
        values += run;
        n -= run;
        // Capping here makes values dropped by a shorter window unreachable for a later longer
        // one.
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
