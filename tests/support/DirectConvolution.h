#pragma once

#include <vector>

namespace plumora::test
{
/** The first output.size() samples of the linear convolution of x with h, summed in double
    precision straight from the definition: the reference for every FFT convolver. */
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h);
} // namespace plumora::test
