#pragma once

#include <juce_dsp/juce_dsp.h>

#include "BoxFilter.h"
#include "KneeCurve.h"
#include "RecentMinimum.h"
#include "SampleDelay.h"
#include "SlidingMin.h"

namespace brickwall
{
/** Soft-knee look-ahead limiter with stereo link and programme-dependent release. The gain envelope's
    running minimum over the look-ahead, smoothed by two box filters, reaches its full depth exactly when
    the peak that caused it leaves the audio delay, so no delayed sample exceeds the clamp level.
    Latency: getLatencySamples() (10 ms at the prepared rate). Audio thread only after prepare. */
class LookaheadLimiter
{
public:
    /** Length of the audio delay; the look-ahead can use all of it. */
    static constexpr double maxDelaySeconds = 0.01;

    /** Everything one channel remembers between samples. */
    struct ChannelState
    {
        SampleDelay audioDelay, gainDelay;
        RecentMinimum recentGains; // the gains of the last maxDelaySeconds, for a look-ahead change
        SlidingMin lookaheadMinimum;
        BoxFilter firstBox, secondBox;
        float currentGain = 1.0f;
        float longEnvelope = 0.0f; // average gain reduction over 250 ms
        float fastTarget = 0.0f;   // target gain through a 150 Hz one-pole
        float fastTargetAverage = 0.0f, targetAverage = 0.0f; // 20 ms averages

        /** Takes over everything but the audio. Both states must come from the same prepare, so no
            ring changes size and nothing allocates. */
        void copyGainStateFrom (const ChannelState& other) noexcept;
    };

    /** Allocates for processSpec.numChannels channels at processSpec.sampleRate, sizes the delay to
        max(1, ceil(0.01 fs)) samples, applies the look-ahead and clears the state. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Empties the delays and minima and returns every gain to 1. */
    void resetMainStage() noexcept;

    /** Limits block in place (up to the prepared channel count; further channels are left alone).
        Non-finite input samples are treated as silence so they cannot corrupt the gain state. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** OUTPUT MAX in dB; -100 dB and below limit to silence. */
    void setCeilingDb (float newCeilingDb) noexcept;
    /** Moves the knee's centre below the ceiling by offsetDb. */
    void setThresholdOffsetDb (float offsetDb) noexcept;
    /** The output is clamped to the ceiling times this factor (the threshold scale; 1 in the chain). */
    void setClampFactor (float factor) noexcept;
    /** Full width of the soft knee in dB; 0 is a hard knee. */
    void setKneeDb (float kneeDb) noexcept;
    /** Release time in ms (the adaptive release moves between a quarter and three times this). */
    void setReleaseMs (float releaseMs) noexcept;
    /** 0 treats channels independently, 1 applies the lowest channel gain to all. */
    void setStereoLink (float link) noexcept;
    void setAdaptiveRelease (bool enabled) noexcept { adaptiveRelease = enabled; }
    /** 0..1: how far the release follows the ratio of fast to slow gain movement. */
    void setAdaptiveAmount (float amount) noexcept { adaptiveAmount = juce::jlimit (0.0f, 1.0f, amount); }
    /** Look-ahead in ms, limited to the delay; applied at once (see updateLookahead). */
    void setLookaheadMs (float lookaheadMs) noexcept;

    /** Re-derives the look-ahead in samples; when it changed, refills the gain delay and box filters
        with each channel's recent minimum gain so that no peak escapes during the change. */
    void updateLookahead() noexcept;

    /** Delay of the audio in samples at the prepared rate. */
    int getLatencySamples() const noexcept { return maxWindow; }
    /** Look-ahead in samples, 0..getLatencySamples(). */
    int getLookaheadSamples() const noexcept { return lookahead; }
    /** Lowest gain applied during the last block (1 = no reduction). */
    float getGainMeter() const noexcept { return gainMeter; }
    float getCeilingLinear() const noexcept { return ceilingLinear; }
    float getClampLevel() const noexcept { return clampLevel; }

private:
    void updateKnee() noexcept;
    void updateCoefficients() noexcept;
    /** Turns n target gains of count channels from firstChannel (targets[k] for channel firstChannel + k)
        into the gains to apply to their delayed audio, in place; returns the lowest of them. */
    template <size_t count>
    float followTargets (size_t firstChannel, float* const* targets, int n) noexcept;
    /** Delays the channel's n samples of audio and applies n gains to them, clamped to the clamp level. */
    void delayAndApply (size_t channel, float* data, const float* gains, int n) noexcept;

    /** Blocks are worked through in chunks of this many samples, whatever their length. */
    static constexpr size_t chunkSize = 256;

    std::vector<ChannelState> channels;
    // Per channel x chunk and their minimum per sample: the static gains, then the targets, then the
    // gains applied (in lowestGains while the gains are shared).
    std::vector<float> staticGains, lowestGains;

    // Fully linked channels that started together have identical gain states, so channel 0's serves
    // all of them (the same result at half the cost) until the link is loosened.
    bool gainsShared = true;

    double sampleRate = 44100.0;
    int maxWindow = 1, lookahead = 0;
    bool lookaheadInitialised = false;
    float lookaheadMs = 2.0f;

    float ceilingDb = 0.0f, ceilingLinear = 1.0f, thresholdOffsetDb = 0.0f;
    float clampFactor = 1.0f, clampLevel = 1.0f, kneeDb = 0.0f;
    KneeCurve knee;

    float releaseMs = 150.0f, stereoLink = 1.0f, adaptiveAmount = 0.0f;
    bool adaptiveRelease = true;
    float fixedRelease = 0.0f, fastRelease = 0.0f, slowRelease = 0.0f;
    float longCoefficient = 0.0f, mediumCoefficient = 0.0f, targetCoefficient = 0.0f;

    float gainMeter = 1.0f;
};
} // namespace brickwall
