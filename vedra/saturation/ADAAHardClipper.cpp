/*
 * Supplies the clip to +-1 with its piecewise antiderivatives and derivatives, and passes itself
 * to processADAA2 for the block.
 */
#include "vedra/saturation/ADAAHardClipper.h"

namespace vedra
{
double ADAAHardClipper::getWaveshaper (double x) const { return juce::jlimit (-1.0, 1.0, x); }

double ADAAHardClipper::getF1 (double x) const { return std::abs (x) <= 1.0 ? 0.5 * x * x : std::abs (x) - 0.5; }

double ADAAHardClipper::getF2 (double x) const
{
    if (std::abs (x) <= 1.0)
        return x * x * x / 6.0;
    // The constants join the branches at +-1: for x = 1 this gives 0.5 + 1/6 - 0.5 = 1/6, as x^3 /
    // 6 does.
    return (x < 0.0 ? -1.0 : 1.0) * (0.5 * x * x + 1.0 / 6.0) - 0.5 * x;
}

double ADAAHardClipper::getD1 (double x) const { return std::abs (x) <= 1.0 ? 1.0 : 0.0; }

double ADAAHardClipper::getD2 (double) const { return 0.0; }

void ADAAHardClipper::processSamplesADAA2Direct (juce::dsp::AudioBlock<float>& block, double threshold) noexcept
{
    processADAA2 (block, *this, threshold);
}
} // namespace vedra
