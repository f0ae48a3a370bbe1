#include "vedra/util/DoubleLanes.h"

namespace vedra::lanes
{
namespace
{
bool cpuHasAvx2() noexcept
{
#if VEDRA_DOUBLE_LANES
    __builtin_cpu_init(); // this may run before the initialiser that fills in what the CPU has
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

const bool hasAvx2 = cpuHasAvx2();
bool four = hasAvx2;
} // namespace

bool useFour() noexcept { return four; }

bool setUseFour (bool wanted) noexcept
{
    four = wanted && hasAvx2;
    return four;
}
} // namespace vedra::lanes
