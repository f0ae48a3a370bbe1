#pragma once

#include <cstdint>
#include <vector>

namespace brickwall
{
/** Running minimum over the last window + 1 values (a monotonic deque in a power-of-two ring), O(1)
    amortised per value. prepare allocates; everything else is real-time safe. */
class SlidingMin
{
public:
    struct Entry
    {
        std::int64_t index = 0;
        float value = 0.0f;
    };

    /** Allocates room for windows of up to maxWindow samples and empties the minimum. */
    void prepare (int maxWindow);
    /** Window in samples, clamped to 0..maxWindow. A shorter window applies at the next push; a longer one
        can only cover values pushed since, so it grows by one value per push up to the new length. */
    void setWindow (int newWindow) noexcept;
    int getWindow() const noexcept { return window; }
    /** Forgets every value. */
    void reset() noexcept;

    /** Adds a value and returns the minimum of the last window + 1 values (fewer right after reset). */
    float push (float value) noexcept
    {
        while (tail != head && ring[(tail - 1) & mask].value >= value)
            --tail;

        ring[tail & mask] = { counter, value };
        ++tail;

        const auto oldestKept = counter - window;
        while (ring[head & mask].index < oldestKept)
            ++head;

        ++counter;
        return ring[head & mask].value;
    }

private:
    std::vector<Entry> ring;
    std::uint32_t mask = 0, head = 0, tail = 0;
    std::int64_t counter = 0;
    int window = 0, maxWindow = 0;
};
} // namespace brickwall
