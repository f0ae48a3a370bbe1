/*
 * Counts heap allocations per thread by replacing the global allocation functions. Live counters
 * on a thread form a stack linked through previous, and an allocation is credited only to the top
 * one. With glibc the count is taken in the replaced malloc family, which operator new also
 * reaches; elsewhere operator new counts by itself. Sanitizer builds keep their own allocators.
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

// Counters must be destroyed on their own thread in reverse order of construction, as scoped
// locals are, or activeCounter is left pointing at the wrong one.
AllocationCounter::AllocationCounter() noexcept : previous (activeCounter) { activeCounter = this; }
AllocationCounter::~AllocationCounter() { activeCounter = previous; }

void AllocationCounter::recordOnThisThread() noexcept
{
    // Nothing here may allocate: with glibc, malloc itself calls this and would recurse.
    if (activeCounter != nullptr)
        activeCounter->record();
}

#if ! defined(PLUMORA_SANITIZER_BUILD)
static void* allocate (std::size_t size)
{
#if ! defined(__GLIBC__)
    // With glibc the replaced malloc below counts this request; counting here too would make one
    // new read as two.
    if (activeCounter != nullptr)
        activeCounter->record();
#endif
    // malloc (0) may return null, which would be mistaken here for exhausted memory.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

static void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
#if ! defined(__GLIBC__)
    if (activeCounter != nullptr)
        activeCounter->record();
#endif
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become (20 +
    // 15) / 16 * 16 = 32.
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
// One free serves every form of delete, since it releases both malloc and aligned_alloc blocks.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

#if ! defined(PLUMORA_SANITIZER_BUILD) && defined(__GLIBC__)
// JUCE's containers (AudioBuffer, Array, HeapBlock) allocate with malloc and realloc, not new: those
// count too. glibc's own entry points do the work.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    plumora::test::AllocationCounter::recordOnThisThread();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    plumora::test::AllocationCounter::recordOnThisThread();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Every call counts, even one that shrinks the block or leaves it in place.
    plumora::test::AllocationCounter::recordOnThisThread();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    plumora::test::AllocationCounter::recordOnThisThread();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    plumora::test::AllocationCounter::recordOnThisThread();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif
