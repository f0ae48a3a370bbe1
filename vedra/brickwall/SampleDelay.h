#pragma once

#include <cstddef>
#include <vector>

namespace brickwall
{
/** Whole-sample delay ring whose length can change up to the capacity given to prepare without
    allocating. A length of 0 passes values straight through. */
class SampleDelay
{
public:
    /** Allocates room for delays of up to maxLength samples. */
    void prepare (int maxLength);
    /** Sets the delay (clamped to 0..maxLength) and fills the ring with value. */
    void fill (int newLength, float value) noexcept;
    /** Refills with value at the current length. */
    void fill (float value) noexcept { fill (length, value); }
    int getLength() const noexcept { return length; }

    /** Delays n values in place: each is replaced by the one pushed length values before it. */
    void process (float* values, int n) noexcept;

private:
    std::vector<float> ring;
    int length = 0, position = 0;
};
} // namespace brickwall
