#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "vedra/brickwall/BoxFilter.h"
#include "vedra/brickwall/SlidingMin.h"

// A longer window can only hold values seen after the change, so it grows by one per value.
TEST (SlidingMin, MatchesBruteForceMinimumWhileTheWindowChanges)
{
    brickwall::SlidingMin minimum;
    minimum.prepare (64);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::uniform_int_distribution<int> windowChoice (0, 64);

    std::vector<float> history;
    int window = 17, effective = 17;
    minimum.setWindow (window);
    for (int i = 0; i < 20000; ++i)
    {
        if (i % 997 == 0)
            minimum.setWindow (window = windowChoice (random));
        effective = std::min (window, effective + 1);

        // Runs of equal values exercise the ties the deque discards.
        const auto v = i % 50 < 10 ? 0.5f : value (random);
        history.push_back (v);
        const auto first = history.size() > static_cast<size_t> (effective + 1) ? history.end() - (effective + 1) : history.begin();
        const auto expected = *std::min_element (first, history.end());
        ASSERT_EQ (minimum.push (v), expected) << "sample " << i << ", window " << window << " (effective " << effective << ")";
    }
}

TEST (BoxFilter, AverageOfEqualGainsIsThatGainExactly)
{
    // The limiter relies on this: a gain held for the box length comes out bit-exact.
    brickwall::BoxFilter box;
    box.prepare (300);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (1.0e-4f, 1.0f);
    for (int length : { 1, 2, 121, 241, 300 })
    {
        box.fill (length, 1.0f);
        for (int i = 0; i < 5000; ++i)
            box.process (value (random));
        const auto held = value (random);
        float out = 0.0f;
        for (int i = 0; i < length; ++i)
            out = box.process (held);
        EXPECT_EQ (out, held) << "length " << length;
    }
}
