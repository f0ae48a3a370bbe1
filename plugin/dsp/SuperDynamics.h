#pragma once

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
    void setRangeDb (float newRangeDb) noexcept { rangeDb = juce::jmax (0.0f, newRangeDb); }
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
    float computeGainDb (float levelDb) const noexcept;
    /** processGain's work for a prepared channel. */
    float computeGain (size_t channel, float sideChainSample) noexcept;
    /** computeGain over the side chains of up to two channels in place, in three passes (detection,
        gain curve, gain filter); the same arithmetic. Only for smoothing on the level with
        power-averaged RMS or peak detection. */
    void computeGainsInPasses (float* const* sideChains, int numChannels, int numSamples) noexcept;
    /** The gain computer's change in dB for a detected level. */
    float gainDbForLevel (float level) const noexcept;
    /** dB to linear gain, 0 at or below the silence floor. */
    static float gainForDb (float gainDb) noexcept;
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

    float slope = 1.0f, makeupGain = 1.0f, kneeA = 0.0f, kneeB = 1.0f, kneeC = 0.0f;
    /** Detected levels below this one are below the knee for certain (the gain is unity), so their
        logarithm is not needed; 0 when the curve has no such region. */
    float belowKneeLevel = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, rmsCoefficient = 0.0f;

    std::vector<float> levelState, gainDbState, linearGainState, rmsPowerState, rmsDbState;
    juce::dsp::FirstOrderTPTFilter<float> gainFilter;
    juce::AudioBuffer<float> gainBuffer;
};
