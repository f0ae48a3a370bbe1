#include "vedra/util/Simd.h"

namespace vedra::simd
{
namespace
{
bool cpuHasAvx2() noexcept
{
#if VEDRA_SIMD_AVX2
    __builtin_cpu_init(); // this may run before the initialiser that fills in what the CPU has
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

const bool hasAvx2 = cpuHasAvx2();
bool wide = hasAvx2;
} // namespace

bool wideEnabled() noexcept { return wide; }

bool setWideEnabled (bool wanted) noexcept
{
    wide = wanted && hasAvx2;
    return wide;
}
} // namespace vedra::simd
