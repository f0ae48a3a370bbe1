#pragma once

#include <cstddef>
#include <vector>

namespace brickwall
{
/** Moving average over the last n values: a ring of floats and a running sum in double, so n equal
    gains average to that gain exactly (the double's rounding never reaches the float result). prepare allocates; the rest is real-time safe. */
class BoxFilter
{
public:
    /** Ready for a length of 1 (values pass unchanged) until prepared. */
    BoxFilter() { prepare (1); }
    /** Allocates room for lengths of up to maxLength (at least 1) values. */
    void prepare (int maxLength);
    /** Sets the length (clamped to 1..maxLength) and fills the filter with value, as if it had seen it forever. */
    void fill (int newLength, float value) noexcept;
    /** Refills with value at the current length. */
    void fill (float value) noexcept { fill (length, value); }
    int getLength() const noexcept { return length; }

    /** Replaces each of n values, in order, by the average of the last getLength() values up to it. */
    void process (float* values, int n) noexcept;

    /** Adds a value and returns the average of the last n values. */
    float process (float value) noexcept
    {
        process (&value, 1);
        return value;
    }

private:
    std::vector<float> ring;
    double sum = 0.0, inverseLength = 1.0;
    int length = 1, position = 0;
};
} // namespace brickwall
