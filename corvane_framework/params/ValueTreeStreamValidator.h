#pragma once

#include <cstddef>

namespace corvane
{
/** Checks that bytes are exactly one value tree in JUCE's binary stream format (as written by
    ValueTree::writeToStream) before JUCE parses them: JUCE's reader trusts its input, so truncated or
    random data would yield a partial tree, trip its assertions or make it reserve huge arrays.
    Refuses non-finite numbers, invalid UTF-8, implausible counts and nesting deeper than 32 levels. */
struct ValueTreeStreamValidator
{
    static bool isWellFormed (const void* data, std::size_t sizeInBytes);
};
} // namespace corvane
