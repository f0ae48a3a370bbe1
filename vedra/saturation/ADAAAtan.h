#pragma once

#include "vedra/saturation/ADAAWaveshapers.h"

namespace vedra
{
/** Anti-aliased arctangent shaper: f(x) = atan x (output within +-pi/2). */
class ADAAAtan final : public ADAAWaveshapers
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
