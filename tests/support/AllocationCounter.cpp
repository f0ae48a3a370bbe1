/*
 * Replaces global new and delete with versions built on malloc and free, and reports allocations
 * to the counter active on the calling thread. Counters form a stack per thread, so they must be
 * destroyed in reverse order on the thread that made them. Sanitizer builds keep the stack but not
 * the replacements.
 */
#include "AllocationCounter.h"
#include <cstdlib>
#include <new>

namespace plumora::test
{
namespace
{
thread_local AllocationCounter* activeCounter = nullptr;
}

// With nested counters the inner one alone records; its count is not added to the outer one.
AllocationCounter::AllocationCounter() noexcept : previous (activeCounter) { activeCounter = this; }
AllocationCounter::~AllocationCounter() { activeCounter = previous; }

#if ! defined(PLUMORA_SANITIZER_BUILD)
static void* allocate (std::size_t size)
{
    if (activeCounter != nullptr)
        activeCounter->record();
    // malloc may return null for zero bytes, which would pass for a failure, so one byte is
    // requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

static void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeCounter != nullptr)
        activeCounter->record();
    const auto align = static_cast<std::size_t> (alignment);
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace plumora::test

#if ! defined(PLUMORA_SANITIZER_BUILD)
void* operator new (std::size_t size) { return plumora::test::allocate (size); }
void* operator new[] (std::size_t size) { return plumora::test::allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return plumora::test::allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return plumora::test::allocateAligned (size, a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return plumora::test::allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return plumora::test::allocate (size); } catch (...) { return nullptr; }
}
// free suits memory from both malloc and aligned_alloc, so the delete forms can share it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif
