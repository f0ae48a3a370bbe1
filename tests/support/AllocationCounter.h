#pragma once

namespace plumora::test
{
/** Counts the heap allocations made on the constructing thread while it is alive.
    The global operator new of the test programs reports to the innermost live counter. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int getCount() const noexcept { return count; }
    void record() noexcept { ++count; }

private:
    int count = 0;
    AllocationCounter* previous = nullptr;
};
} // namespace plumora::test
