#include "SlidingMin.h"

#include <algorithm>

namespace brickwall
{
void SlidingMin::prepare (int newMaxWindow)
{
    maxWindow = std::max (0, newMaxWindow);

    // The deque never holds more than window + 1 entries; two spare slots keep head and tail apart.
    std::uint32_t capacity = 1;
    while (capacity < static_cast<std::uint32_t> (maxWindow) + 3u)
        capacity <<= 1;

    ring.assign (capacity, Entry {});
    mask = capacity - 1;
    window = std::min (window, maxWindow);
    reset();
}

void SlidingMin::setWindow (int newWindow) noexcept
{
    window = std::clamp (newWindow, 0, maxWindow);
}

void SlidingMin::reset() noexcept
{
    head = tail = 0;
    counter = 0;
}
} // namespace brickwall
