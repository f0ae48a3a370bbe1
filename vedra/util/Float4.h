#pragma once

// The former names of the vector vocabulary of vedra/util/Simd.h, for the code not yet written against it.
#include "vedra/util/Simd.h"

namespace vedra
{
using simd::Float4;
using simd::Float8;
using simd::Int4;
namespace Float4Ops = simd;
} // namespace vedra
