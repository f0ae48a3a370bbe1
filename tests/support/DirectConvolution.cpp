/*
 * Computes each output sample as a direct sum of products.
 */
#include "DirectConvolution.h"
#include <algorithm>

namespace plumora::test
{
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0.0;
        // Input before the first sample counts as zero; this limit also keeps the unsigned n - k
        // from wrapping.
        const size_t taps = std::min (h.size(), n + 1);
        for (size_t k = 0; k < taps; ++k)
            sum += (double) h[k] * (double) x[n - k];
        y[n] = sum;
    }
    return y;
}
} // namespace plumora::test
