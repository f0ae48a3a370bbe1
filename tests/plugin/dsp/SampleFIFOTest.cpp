#include <gtest/gtest.h>

#include <vector>

#include "plugin/dsp/SampleFIFO.h"

// A block push must leave the ring as the same samples pushed one by one would: across the wrap
// of the indices and when the reader lags so that the tail is dropped.
TEST (SampleFIFO, BlockPushMatchesSinglePushesAcrossWrapAndOverflow)
{
    constexpr int capacity = 16;
    SampleFIFO single (capacity), block (capacity);
    float next = 0.0f;

    struct Step { const char* what; int pushed, popped; };
    const Step steps[] = { { "part of the ring", 10, 7 },
                           { "across the end of the ring", 9, 4 },
                           { "more than fits: the tail is dropped", 20, 0 },
                           { "nothing", 0, 16 },
                           { "into the emptied ring", 5, 2 } };
    for (const auto& step : steps)
    {
        const float first = next;
        for (int i = 0; i < step.pushed; ++i)
            single.push (first + static_cast<float> (i));
        block.push (step.pushed, [first] (int i) { return first + static_cast<float> (i); });
        next += static_cast<float> (step.pushed);

        ASSERT_EQ (single.getNumReady(), block.getNumReady()) << step.what;
        std::vector<float> a (capacity, -1.0f), b (capacity, -1.0f);
        ASSERT_EQ (single.pop (a.data(), step.popped), block.pop (b.data(), step.popped)) << step.what;
        EXPECT_EQ (a, b) << step.what;
    }
}
