#pragma once

namespace plumora::test
{
/** Amplitude of one frequency in a signal by a direct DFT sum (no window): a sine of amplitude A that fits a
    whole number of cycles into n samples reads A. Independent of any FFT under test. */
double singleBinAmplitude (const float* signal, int n, double frequencyHz, double sampleRate);
} // namespace plumora::test
