#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace vedra
{
/** Peak follower with attack, hold and release (one release, or two averaged). Coefficients follow
    exp(-2*pi*1000 / (fs * t)) for a time t in ms; a time of 0 gives an instant response. */
template <typename SampleType>
class BallisticsHoldFilter
{
public:
    enum class Mode { singleRelease, dualRelease };

    /** Allocates the per-channel state and recomputes the coefficients for the rate. */
    void prepare (double sampleRate, int numChannels);
    /** Clears the envelopes and hold counters. */
    void reset() noexcept;

    void setAttackTime (SampleType ms) noexcept { attackMs = ms; update(); }
    void setHoldTime (SampleType ms) noexcept { holdMs = ms; update(); }
    void setReleaseTimes (SampleType firstMs, SampleType secondMs) noexcept { release1Ms = firstMs; release2Ms = secondMs; update(); }
    void setMode (Mode m) noexcept { mode = m; }

    /** One rectified sample through the follower of a channel; returns the envelope. */
    SampleType processSample (int channel, SampleType x) noexcept;

private:
    struct ChannelState
    {
        SampleType envelope = 0, branch1 = 0, branch2 = 0;
        int hold = 0;
    };

    static SampleType coefficient (double fs, SampleType ms) noexcept;
    void update() noexcept;

    double sampleRate = 44100.0;
    SampleType attackMs = 1, holdMs = 0, release1Ms = 100, release2Ms = 100;
    SampleType attackCoeff = 0, release1Coeff = 0, release2Coeff = 0;
    int holdSamples = 0;
    Mode mode = Mode::singleRelease;
    std::vector<ChannelState> state;
};
} // namespace vedra
