#pragma once

#include <juce_dsp/juce_dsp.h>

#include "vedra/filters/TPTFilterSVFPlus.h"
#include "vedra/util/LinearSmoothedValue.h"

/** The DIMENSION stage: widens a stereo image by reshaping only the side signal (tilted towards the
    highs around 244 Hz, lowered, gently dipped at 128 Hz) while the mid passes unchanged, so the highs
    spread and the bass stays centred. Every setting glides over 50 ms. Audio thread only after prepare. */
class SPLBigEmulation
{
public:
    SPLBigEmulation();

    /** Prepares the filters and the side gain for processSpec.sampleRate and the mid/side scratch for
        processSpec.maximumBlockSize samples; allocates. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);
    /** Clears the filter states and snaps the side gain and every coefficient glide to its target. */
    void reset();

    /** DIMENSION amount 0..1 (values above 1 count as 1): sets the side gain's target and the filters. */
    void setWidth (float amount) noexcept;
    float getWidth() const noexcept { return width; }

    /** Recomputes the tilt and dip filter settings from the width and the curve controls. */
    void updateProcessing() noexcept;

    /** Widens a block of exactly two channels in place, of any length; other blocks pass untouched and
        do not advance the stage. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Tilt centre in Hz for curve controls p and q (both 0.5 give 244 Hz). */
    static float tiltFrequencyHz (float p, float q) noexcept;

private:
    static constexpr double rampSeconds = 0.05;

    void processChunk (float* left, float* right, size_t numSamples) noexcept;

    vedra::TPTFilterSVFPlus<float> tiltFilter, dipFilter;
    vedra::LinearSmoothedValue<float> sideGain;
    juce::AudioBuffer<float> scratch; // channel 0 mid, channel 1 side
    double sampleRate = 44100.0;
    float width = 0.0f;
    float curveP = 0.5f, curveQ = 0.5f;
};
