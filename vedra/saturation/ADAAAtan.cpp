/*
 * Supplies the arctangent, its first two antiderivatives and its derivatives in closed form, and
 * passes itself to processADAA2 for the block.
 */
#include "vedra/saturation/ADAAAtan.h"

namespace vedra
{
double ADAAAtan::getWaveshaper (double x) const { return std::atan (x); }

double ADAAAtan::getF1 (double x) const { return x * std::atan (x) - 0.5 * std::log1p (x * x); }

double ADAAAtan::getF2 (double x) const
{
    const double a = std::atan (x);
    // The integral of getF1 with F2(0) = 0; log1p keeps digits that 1 + x * x would round away
    // near 0.
    return 0.5 * (x * x * a + x - a - x * std::log1p (x * x));
}

double ADAAAtan::getD1 (double x) const { return 1.0 / (x * x + 1.0); }

double ADAAAtan::getD2 (double x) const
{
    const double d = x * x + 1.0;
    return -2.0 * x / (d * d);
}

void ADAAAtan::processSamplesADAA2Direct (juce::dsp::AudioBlock<float>& block, double threshold) noexcept
{
    processADAA2 (block, *this, threshold);
}
} // namespace vedra
