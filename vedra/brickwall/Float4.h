#pragma once

#include <cstring>

namespace brickwall
{
/** Four floats in one vector register (SSE, NEON), or four scalars where there is none. The operators
    and the ternary work lane by lane; a comparison gives a Mask4 of all-ones (true) or zero lanes.
    Written as `b < a ? b : a` and `a < b ? b : a`, minimum and maximum are std::min and std::max per lane. */
using Float4 = float __attribute__ ((vector_size (16)));
using Mask4 = int __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* source) noexcept
{
    Float4 v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

inline void store4 (float* destination, Float4 v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

inline Float4 broadcast4 (float x) noexcept
{
    return Float4 { x, x, x, x };
}

inline Float4 abs4 (Float4 v) noexcept
{
    return reinterpret_cast<Float4> (reinterpret_cast<Mask4> (v) & 0x7fffffff);
}

inline Float4 min4 (Float4 a, Float4 b) noexcept
{
    return b < a ? b : a;
}

inline Float4 max4 (Float4 a, Float4 b) noexcept
{
    return a < b ? b : a;
}

inline bool anyLane (Mask4 mask) noexcept
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}
} // namespace brickwall
