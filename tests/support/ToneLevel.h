#pragma once

namespace plumora::test
{
/** Level of one frequency in a signal: a single DFT bin under a Hann window, scaled so that a sine of
    amplitude A reads 20 log10 (A) dB. Use whole seconds (or whole periods) for sharp bins. */
class ToneLevel
{
public:
    static double measureDb (const float* samples, int numSamples, double frequencyHz, double sampleRate);
};
} // namespace plumora::test
