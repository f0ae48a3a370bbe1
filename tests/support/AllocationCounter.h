#pragma once

namespace plumora::test
{
/** Counts the heap allocations made on the constructing thread while it is alive.
    The global operator new of the test programs, and with glibc malloc, calloc, realloc and the
    aligned allocators (which JUCE's containers use), report to the innermost live counter. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int getCount() const noexcept { return count; }

    /** False in sanitizer builds, whose allocators the counting operator new must not replace:
        there nothing is counted and getCount() stays 0. */
    static constexpr bool isAvailable() noexcept
    {
#if defined(PLUMORA_SANITIZER_BUILD)
        return false;
#else
        return true;
#endif
    }
    void record() noexcept { ++count; }
    /** Counts one allocation for the innermost live counter of the calling thread, if any. */
    static void recordOnThisThread() noexcept;

private:
    int count = 0;
    AllocationCounter* previous = nullptr;
};
} // namespace plumora::test

/** For tests that are about allocations only (needs gtest): skips the test where nothing is counted. */
#define PLUMORA_SKIP_WITHOUT_ALLOCATION_COUNTER()                     \
    if (! plumora::test::AllocationCounter::isAvailable())            \
    GTEST_SKIP() << "allocations are not counted in sanitizer builds"
