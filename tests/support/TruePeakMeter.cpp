/*
 * Measures the peak between samples by brute-force convolution. The coefficient table is turned
 * once into a single impulse response, each input sample adds a scaled copy of it to the 4x
 * signal, and the largest magnitude is taken. Readings stay linear until the loudest channel is
 * known, and only then become dB.
 */
#include "TruePeakMeter.h"

#include <cmath>

namespace plumora::test
{
const std::array<double, 48>& TruePeakMeter::getFilter()
{
    // BS.1770-4 Annex 2 lists the filter as four phases of twelve taps; the prototype interleaves them.
    static const double phases[4][12] = {
        { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
          0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
        { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
          0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
        { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
          0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
        { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
          0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
    };
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const auto prototype = []
    {
        std::array<double, 48> h {};
        // Row phase, column tap goes to 4 * tap + phase: phases[2][1] lands at h[6], between h[5]
        // and h[7] from rows 1 and 3.
        for (int tap = 0; tap < 12; ++tap)
            for (int phase = 0; phase < 4; ++phase)
                h[static_cast<size_t> (4 * tap + phase)] = phases[phase][tap];
        return h;
    }();
    return prototype;
}

std::vector<double> TruePeakMeter::upsample (const float* samples, int numSamples)
{
    const auto& h = getFilter();
    std::vector<double> out (static_cast<size_t> (4 * numSamples) + h.size() - 1, 0.0);
    // The three zeros stuffed after each sample would add nothing, so only multiples of 4 are
    // visited. One input sample fills values 0 to 47 of its 51 and leaves the last three at zero.
    for (int m = 0; m < numSamples; ++m)
        for (size_t t = 0; t < h.size(); ++t)
            out[static_cast<size_t> (4 * m) + t] += h[t] * samples[m];
    return out;
}

double TruePeakMeter::measure (const float* samples, int numSamples)
{
    double peak = 0.0;
    for (auto v : upsample (samples, numSamples))
        peak = std::max (peak, std::abs (v));
    return peak;
}

double TruePeakMeter::measureDb (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, measure (buffer.getReadPointer (c), buffer.getNumSamples()));
    // The floor makes silence read -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (peak, 1.0e-30));
}
} // namespace plumora::test
