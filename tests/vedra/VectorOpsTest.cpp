/*
 * Clips seven floats in place and then doubles them; seven is no multiple of four, so leftover
 * elements are checked too.
 */
#include <gtest/gtest.h>
#include "vedra/util/VectorOps.h"

TEST (VectorOps, ClipAndScaleKeepEveryElement)
{
    float x[7] = { -3.f, -1.f, 0.f, 0.5f, 1.f, 2.f, 7.f };
    vedra::VectorOps::clip (x, x, -1.f, 1.f, 7);
    vedra::VectorOps::scale (x, 2.f, 7);
    const float expected[7] = { -2.f, -2.f, 0.f, 1.f, 2.f, 2.f, 2.f };
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ (x[i], expected[i]) << "element " << i;
}
