/*
 * Declares the hard clipper as a set of functions for ADAAWaveshapers: the curve, two
 * antiderivatives and two derivatives, plus the pass that works without a table.
 */
#pragma once

#include "vedra/saturation/ADAAWaveshapers.h"

namespace vedra
{
/** Anti-aliased hard clipper: f(x) = clamp(x, -1, 1). */
class ADAAHardClipper final : public ADAAWaveshapers
{
public:
    double getWaveshaper (double x) const override;
    double getF1 (double x) const override;
    double getF2 (double x) const override;
    double getD1 (double x) const override;
    double getD2 (double x) const override;

private:
    void processSamplesADAA2Direct (juce::dsp::AudioBlock<float>& block, double threshold) noexcept override;
};
} // namespace vedra
