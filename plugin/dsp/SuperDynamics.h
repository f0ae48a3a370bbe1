#pragma once

#include "vedra/filters/OnePoleTPTFilter.h"
#include "vedra/util/Simd.h"

#include <juce_dsp/juce_dsp.h>
#include <vector>

/** Feed-forward dynamics processor: one gain computer with five transfer curves and a quadratic soft knee,
    peak or RMS detection, one-pole ballistics at a selectable point of the gain path, stereo linking, an
    optional low-pass on the gain, optional automatic make-up and an optional output clip. No latency.
    Audio thread only: settings are changed between blocks by the owner. */
class SuperDynamics
{
public:
    enum class Mode { downwardCompressor = 0, upwardCompressor, downwardExpander, upwardExpander, limiter };
    /** Where the attack/release smoother sits: on the detected level, on the gain in dB or on the linear gain. */
    enum class SmoothingPoint { level = 0, gainDb, linearGain };
    /** The two instances in series that make the PUSH compressor. */
    enum class PushStage { first, second };

    SuperDynamics();

    /** The fixed part of a push-stage configuration (mode, detection, gain filter, knee 6 dB, make-up and
        clip off, link 1). The chain then sets threshold, ratio, attack, release and the link. */
    void applyPushStageConfiguration (PushStage stage);

    /** Sizes the per-channel state and the gain scratch for the rate, block size and channel count given,
        recomputes all coefficients and
        resets. Allocates: part of preparing, never of processing. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);
    /** Clears detector, smoother and gain-filter state (gains back to unity). */
    void reset() noexcept;

    /** Processes the prepared channels in place (extra channels are left untouched); blocks longer than the
        prepared size are handled in pieces. Never allocates. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;
    /** Linear gain (make-up included) for one side-chain sample of one channel; advances that channel's state.
        A channel that was not prepared gets unity. */
    float processGain (int channel, float sideChainSample) noexcept;

    void setThresholdDb (float newThresholdDb) noexcept;
    /** Ratio >= 1; above 10000 the curve is a hard limit. Exactly 1 bypasses the gain computer. */
    void setRatio (float newRatio) noexcept;
    /** Half-width of the knee in dB (the knee spans threshold +- kneeDb); 0 is a hard knee. */
    void setKneeDb (float newKneeDb) noexcept;
    void setMode (Mode newMode) noexcept;
    void setAutoMakeup (bool shouldApplyMakeup) noexcept;
    /** Times in ms; 0 or less means no smoothing. */
    void setAttackMs (float newAttackMs) noexcept;
    void setReleaseMs (float newReleaseMs) noexcept;
    void setRmsWindowMs (float newWindowMs) noexcept;
    /** When on, the RMS window is 20 ms for attacks of 1.1 ms or more, else 9 + 10 * attack ms. */
    void setRmsWindowFollowsAttack (bool shouldFollow) noexcept;
    void setRmsDetection (bool useRms) noexcept { rmsDetection = useRms; }
    /** RMS averaged in dB rather than in power. */
    void setRmsInDecibels (bool averageInDb) noexcept { rmsInDecibels = averageInDb; }
    void setSmoothingPoint (SmoothingPoint newPoint) noexcept { smoothingPoint = newPoint; }
    /** -1..1: positive values blend each side chain towards the channels' mean, negative ones towards
        their largest absolute sample. */
    void setStereoLink (float newLink) noexcept { stereoLink = juce::jlimit (-1.0f, 1.0f, newLink); }
    /** Largest gain change in dB, either way. */
    void setRangeDb (float newRangeDb) noexcept;
    void setGainFilterEnabled (bool shouldFilter) noexcept { gainFilterEnabled = shouldFilter; }
    /** Cutoff of the gain filter in Hz; kept below 0.499 * sample rate. */
    void setGainFilterCutoffHz (float newCutoffHz);
    void setGainFilterType (juce::dsp::FirstOrderTPTFilterType newType) { gainFilter.setType (newType); }
    void setOutputClip (bool shouldClip) noexcept { outputClip = shouldClip; }
    /** In limiter mode with the output clip on: erf instead of a hard clip at +-1. */
    void setSoftClip (bool shouldSoftClip) noexcept { softClip = shouldSoftClip; }

private:
    static float timeCoefficient (float timeMs, double sampleRate) noexcept;
    void updateGains() noexcept;
    void updateRmsCoefficient() noexcept;
    void updateGainFilterCutoff();
    /** The gain computer's transfer curve, derived from the settings by updateGains: a plain value, so that
        a pass can hold a copy of it in registers. Floats is Float4, or Float8 for the passes compiled for AVX2. */
    template <typename Floats>
    struct GainCurve
    {
        GainCurve() = default;
        /** The curve held in four lanes, in all eight. */
        template <typename Four>
        explicit GainCurve (const GainCurve<Four>& four) noexcept;

        /** The change in dB for detected linear levels, a vector at a time (gainDb may be level). */
        void gainDbForLevels (const Floats& level, Floats& gainDb) const noexcept;

        // Each setting in all lanes: the compiler keeps vectors in registers where it would broadcast
        // a scalar again on every use.
        Floats thresholdDb {}, lowerDb {}, upperDb {}, lineSlope {}, ceilingDb {}, rangeDb {};
        /** y = (a L + b) L + c: the knee as a polynomial in the level L in dB. */
        Floats kneeA {}, kneeB {}, kneeC {};
        /** Detected levels below this one are below the knee for certain (the gain is unity), so their
            logarithm is not needed; 0 when the curve has no such region. */
        Floats belowKneeLevel {};
        bool lineAboveKnee = true, bypassed = true;
    };
    struct LevelsToGains;

    /** processGain's work for a prepared channel. */
    float computeGain (size_t channel, float sideChainSample) noexcept;
    /** computeGain over the side chains of one or two channels in place, in three passes (detection, gain
        curve, gain filter); the same arithmetic. Only for smoothing on the level with power-averaged RMS or
        peak detection. */
    void computeGainsInPasses (float* const* sideChains, int numChannels, int numSamples) noexcept;
    /** The detection pass: levels smoothed on the level, of one channel (left == right) or two. */
    template <bool rms>
    void detectLevels (float* left, float* right, int numSamples) noexcept;
    /** The gain-curve pass: detected levels to linear gains in place (make-up and gain filter not included). */
    void levelsToGains (float* levels, int numSamples) const noexcept;
    /** dB to linear gain, 0 at or below the silence floor. */
    template <typename Floats>
    static void gainsForDb (const Floats& gainDb, Floats& gain) noexcept;
    void fillSideChain (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;
    void clipOutput (juce::dsp::AudioBlock<float>& block, int numChannels) const noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = 0.0f, ratio = 1.0f, kneeDb = 0.0f, rangeDb = 120.0f;
    float attackMs = 1.0f, releaseMs = 100.0f, rmsWindowMs = 50.0f, stereoLink = 0.0f;
    float gainFilterCutoffHz = 1000.0f;
    Mode mode = Mode::downwardCompressor;
    SmoothingPoint smoothingPoint = SmoothingPoint::level;
    bool autoMakeup = false, softClip = false, outputClip = false, rmsDetection = false;
    bool rmsWindowFollowsAttack = false, gainFilterEnabled = false, rmsInDecibels = false;

    GainCurve<vedra::simd::Float4> curve;
    float makeupGain = 1.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, rmsCoefficient = 0.0f;

    std::vector<float> levelState, gainDbState, linearGainState, rmsPowerState, rmsDbState;
    vedra::OnePoleTPTFilter gainFilter;
    juce::AudioBuffer<float> gainBuffer;
};
