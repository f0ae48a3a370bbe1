#pragma once

#include <vector>

namespace brickwall
{
/** Running minimum over the last window + 1 values, O(1) per value with no branch on the data (van Herk
    and Gil-Werman): the values are cut into blocks of window + 1, and each window is the end of the
    previous block, whose minima towards its end are kept, and the start of the current block, whose
    running minimum is kept. prepare allocates; everything else is real-time safe. */
class SlidingMin
{
public:
    /** Ready for a window of 0 (each value is its own minimum) until prepared. */
    SlidingMin();
    /** Allocates room for windows of up to maxWindow samples and empties the minimum. */
    void prepare (int maxWindow);
    /** Window in samples, clamped to 0..maxWindow. A shorter window applies at the next push; a longer one
        can only cover values pushed since, so it grows by one value per push up to the new length. */
    void setWindow (int newWindow) noexcept;
    int getWindow() const noexcept { return window; }
    /** Forgets every value. */
    void reset() noexcept;

    /** Pushes n values in order, replacing each by the minimum of the last window + 1 values up to it. */
    void process (float* values, int n) noexcept;

    /** Adds a value and returns the minimum of the last window + 1 values (fewer right after reset). */
    float push (float value) noexcept
    {
        process (&value, 1);
        return value;
    }

private:
    /** Starts a block with the next value, taking the last window + 1 values as the previous block. */
    void startBlock() noexcept;

    std::vector<float> history; // ring of the last maxWindow + 1 values
    std::vector<float> suffix;  // minimum from each position of the previous block to its end; then +inf
    float prefix = 0.0f;        // minimum of the current block so far
    int historyPosition = 0, blockPosition = 0;
    int remembered = 0; // the latest values a window can still reach (a longer window grows into the others)
    int window = 0, maxWindow = 0;
};
} // namespace brickwall
