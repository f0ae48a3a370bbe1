#pragma once

#include <juce_dsp/juce_dsp.h>
#include "vedra/filters/IIRFilter.h"

namespace vedra
{
/** Momentary loudness after ITU-R BS.1770: K-weighting, mean square over a 400 ms window that steps
    by one sub-block, channel weights (1.41 for the surround channels 3 and 4) and the -0.691 dB offset.
    It measures a weighted copy and never alters the audio it is given. Audio thread after prepare. */
class LUFSProcessor
{
public:
    /** Results read -300 LUFS until something is measured. */
    LUFSProcessor();

    /** Allocates for blocks of up to maximumBlockSize samples and numChannels channels, then resets.
        Not real-time safe. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears the window, the filters and both results (to -300 LUFS). */
    void reset() noexcept;

    /** Measures the block; channels beyond the prepared count are ignored, blocks of any length are
        accepted. A loudness is produced each time a sub-block completes. No allocation. */
    void process (const juce::dsp::AudioBlock<const float>& block) noexcept;

    /** Loudness of the last 400 ms in LUFS (-300 for silence or before the first sub-block). */
    float getMomentaryLoudness() const noexcept { return momentaryLufs; }

    /** Largest momentary loudness since the last reset, in LUFS. */
    float getMaximumMomentaryLoudness() const noexcept { return maximumMomentaryLufs; }

    /** Sub-blocks per second used at a rate: the smallest of 30, 40, 50, ... that divides the whole
        part of the rate, or 10 when none does up to half the rate. */
    static int getSubBlocksPerSecond (double sampleRate) noexcept;

    /** Length of one sub-block in samples at the prepared rate. */
    int getSubBlockLength() const noexcept { return subBlockLength; }

    /** Sub-blocks in the momentary (400 ms) window at the prepared rate. */
    int getMomentaryLength() const noexcept { return momentaryLength; }

    /** Sub-blocks held in the energy ring (three seconds). */
    int getRingLength() const noexcept { return ringLength; }

    static constexpr float silenceLufs = -300.0f;

private:
    void accumulate (int startSample, int numSamples) noexcept;
    void completeSubBlock() noexcept;

    // Double precision: at the megahertz rates of the oversampled calibrations, single-precision
    // coefficients put the 38 Hz high-pass's poles on the unit circle.
    IIRFilter<double> shelfFilter, highPassFilter;
    juce::AudioBuffer<double> weighted;
    std::vector<double> energies;        // ringLength x numChannels, sub-block major
    std::vector<double> momentarySums;   // per channel
    std::vector<double> channelWeights;  // per channel

    double sampleRate = 44100.0;
    int numChannels = 0, maximumBlockSize = 0;
    int subBlockLength = 1, ringLength = 0, momentaryLength = 0;
    int currentSubBlock = 0, fillPosition = 0;
    float momentaryLufs = silenceLufs, maximumMomentaryLufs = silenceLufs;
};
} // namespace vedra
