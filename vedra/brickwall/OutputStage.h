#pragma once

#include <array>

#include <juce_dsp/juce_dsp.h>

#include "BoxFilter.h"
#include "KneeCurve.h"
#include "SampleDelay.h"
#include "SlidingMin.h"

namespace brickwall
{
/** Hard-knee look-ahead limiter on the true peak at the host rate: the peak of each sample and of four
    interpolated points after it (the 4x polyphase filter of ITU-R BS.1770-4 Annex 2) drives one gain
    shared by all channels. Latency getLatencySamples() = look-ahead + 6. Audio thread only after prepare.

    Precise detection finds the peaks between samples more finely, at eight points per sample: a
    half-band filter (Kaiser-windowed sinc, 32 taps each side) gives the point halfway between samples,
    a short windowed sinc over that doubled-rate signal the points a quarter of the way between those,
    and at every local extreme of the points the vertex of the parabola through it and its two
    neighbours counts. That estimate is centred 34 samples back; the 28 samples more are taken from
    the look-ahead, so the latency stays the same (whenever the look-ahead is 28 samples or more). */
class OutputStage
{
public:
    static constexpr int interpolationTaps = 12;
    static constexpr int interpolationPhases = 4;
    /** The peak estimate is centred on the sample this many samples back (the filter's group delay). */
    static constexpr int estimateDelay = 6;

    /** Interpolation filter of ITU-R BS.1770-4 Annex 2, tap by tap with the four phases interleaved:
        element 4 * tap + phase. Phase k at input sample n estimates the signal at n - 5.875 + k / 4. */
    static const std::array<float, interpolationTaps * interpolationPhases> interpolationCoefficients;

    /** Taps on each side of the half-band filter's point. */
    static constexpr int halfBandWidth = 32;
    /** Taps of the filter between the points of the doubled rate, centred between its fourth and fifth. */
    static constexpr int quarterTaps = 8;
    /** The precise estimate is centred on the sample this many samples back. */
    static constexpr int preciseDelay = halfBandWidth + 2;
    /** Half-band filter: element j weighs the two samples j + 1/2 from the point halfway between them. */
    static const std::array<float, halfBandWidth> halfBandCoefficients;
    /** Element quarterTaps * (f - 1) + t estimates the doubled-rate signal f / 4 of its step after its
        value b (f = 1, 2, 3) from its value b - 3 + t. */
    static const std::array<float, 3 * quarterTaps> quarterCoefficients;

    /** Allocates for processSpec.numChannels channels at processSpec.sampleRate with a look-ahead of
        max(0, nearest(fs * lookaheadMs / 1000)) samples, and clears the state. */
    void prepare (const juce::dsp::ProcessSpec& processSpec, double lookaheadMs);
    /** Zeroes the delays and histories and returns the gain to 1. */
    void reset() noexcept;

    /** Limits block in place (up to the prepared channel count) so that no sample exceeds the ceiling.
        Non-finite input samples are treated as silence so they cannot corrupt the gain state. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** OUTPUT MAX in dB; -100 dB and below limit to silence. */
    void setCeilingDb (float newCeilingDb) noexcept;
    /** Full width of the knee in dB; 0 (the default) is a hard knee. */
    void setKneeDb (float newKneeDb) noexcept;
    /** Off: the gain follows sample peaks only. On: inter-sample peaks count too. */
    void setTruePeakDetection (bool enabled) noexcept { truePeakDetection = enabled; }
    /** Scales the interpolated peaks before they are compared with the sample peak. */
    void setTruePeakScale (float scale) noexcept { truePeakScale = scale; }
    /** Off: the BS.1770-4 estimate. On: the precise one. Real-time safe; the gain held at a switch carries on. */
    void setPreciseTruePeak (bool enabled) noexcept;
    bool isPreciseTruePeak() const noexcept { return precise; }

    /** Delay of the audio in samples at the prepared rate. */
    int getLatencySamples() const noexcept { return lookahead + (precise ? preciseDelay : estimateDelay); }
    /** The look-ahead of the current detection (the precise one's is shorter by the longer filter's delay). */
    int getLookaheadSamples() const noexcept { return lookahead; }
    /** Lowest gain applied during the last block (1 = no reduction). */
    float getGainMeter() const noexcept { return gainMeter; }
    /** Largest peak estimate of the block's output (linear): each sample's estimate, delayed to the
        sample, times the gain applied to it; the true peak of the output as the detection sees it. */
    float getTruePeakMeter() const noexcept { return truePeakMeter; }
    float getCeilingLinear() const noexcept { return ceilingLinear; }

private:
    /** Blocks are worked through in chunks of this many samples, whatever their length. */
    static constexpr size_t chunkSize = 256;
    /** Samples kept before a chunk: the half-band filter's span. */
    static constexpr int history = 2 * halfBandWidth;
    /** Half-band points kept before a chunk. */
    static constexpr int midHistory = 4;

    struct ChannelState
    {
        // The history samples before the chunk, then the chunk: each tap of four or eight neighbouring
        // estimates reads as many contiguous samples (chunkSize is a multiple of eight).
        std::array<float, history + chunkSize> samples {};
        // The half-band points: element midHistory + i lies between samples i - halfBandWidth and the next.
        std::array<float, midHistory + chunkSize> mids {};
        SampleDelay audioDelay;
    };

    /** Raises gains[0..n) to the peak estimates of the channel's next n samples. */
    void addPeakEstimates (ChannelState& state, const float* data, int n) noexcept;
    struct PeakEstimates;
    void updateKnee() noexcept;
    /** Look-ahead, minimum window and smoothing lengths of the current detection; the boxes are filled with gain. */
    void configureLookahead (float gain) noexcept;

    std::vector<ChannelState> channels;
    std::vector<float> gains; // per sample of a chunk: the peak estimate, then the gain
    std::vector<float> estimates; // the chunk's peak estimates, delayed by the look-ahead to their samples
    SampleDelay estimateDelayLine;
    SlidingMin minimum;
    BoxFilter firstBox, secondBox;

    double sampleRate = 44100.0;
    int lookahead = 0, fullLookahead = 0;
    float ceilingDb = 0.0f, ceilingLinear = 1.0f, kneeDb = 0.0f;
    KneeCurve knee;
    bool truePeakDetection = false, precise = false;
    float truePeakScale = 1.0f;
    float releaseCoefficient = 0.0f;
    float currentGain = 1.0f, previousStaticGain = 1.0f;
    float gainMeter = 1.0f, truePeakMeter = 0.0f;
};
} // namespace brickwall
