#pragma once

#include <vector>

namespace brickwall
{
/** The lowest of the last length values, found only when asked: pushing writes a ring and nothing more,
    so a minimum that is needed rarely costs next to nothing per value. prepare allocates; the rest is
    real-time safe. */
class RecentMinimum
{
public:
    /** Allocates room for the last length (at least 1) values, all of them 1. */
    void prepare (int length);
    /** Makes every remembered value equal to value. */
    void fill (float value) noexcept;
    /** Remembers n values (the oldest are forgotten). */
    void push (const float* values, int n) noexcept;
    /** The lowest of the last length values pushed or filled; O(length). */
    float get() const noexcept;

private:
    std::vector<float> ring;
    int position = 0;
};
} // namespace brickwall
