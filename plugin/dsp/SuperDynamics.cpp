#include "plugin/dsp/SuperDynamics.h"

#include "vedra/util/VectorOps.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -300.0f;
constexpr float rmsFloorDb = -200.0f;
constexpr float upwardExpanderCeilingDb = 120.0f;
constexpr float pushKneeDb = 6.0f;
constexpr float pushGainFilterCutoffHz = 100.0f;

// exp is markedly cheaper than pow per sample; ln(10) / 20 turns dB into the natural exponent.
float dbToGain (float db) noexcept { return std::exp (db * 0.11512925f); }
// The C library's log2 is several times faster than its log10; 20 / log2(10) turns the result into dB.
float gainToDb (float gain) noexcept { return 6.0205999f * std::log2 (gain); }

/** One-pole smoother step: the state moves towards x by (1 - coefficient). */
float smooth (float x, float state, float coefficient) noexcept { return x + (state - x) * coefficient; }
} // namespace

SuperDynamics::SuperDynamics()
{
    updateGains();
    attackCoefficient = timeCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate);
    updateRmsCoefficient();
}

void SuperDynamics::applyPushStageConfiguration (PushStage stage)
{
    const bool first = stage == PushStage::first;
    setMode (Mode::downwardCompressor);
    setSmoothingPoint (SmoothingPoint::level);
    setRmsDetection (first);
    setRmsInDecibels (false);
    setRmsWindowFollowsAttack (first);
    setGainFilterType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    setGainFilterCutoffHz (pushGainFilterCutoffHz);
    setGainFilterEnabled (first);
    setKneeDb (pushKneeDb);
    setAutoMakeup (false);
    setOutputClip (false);
    setStereoLink (1.0f);
}

void SuperDynamics::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    const auto numChannels = static_cast<size_t> (processSpec.numChannels);
    for (auto* state : { &levelState, &gainDbState, &linearGainState, &rmsPowerState, &rmsDbState })
        state->assign (numChannels, 0.0f);

    gainFilter.prepare (processSpec);
    updateGainFilterCutoff();
    gainBuffer.setSize (static_cast<int> (processSpec.numChannels), static_cast<int> (processSpec.maximumBlockSize));

    updateGains();
    attackCoefficient = timeCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate);
    updateRmsCoefficient();
    reset();
}

void SuperDynamics::reset() noexcept
{
    std::fill (levelState.begin(), levelState.end(), 0.0f);
    std::fill (gainDbState.begin(), gainDbState.end(), 0.0f);
    std::fill (linearGainState.begin(), linearGainState.end(), 1.0f);
    std::fill (rmsPowerState.begin(), rmsPowerState.end(), 0.0f);
    std::fill (rmsDbState.begin(), rmsDbState.end(), 0.0f);
    gainBuffer.clear();
    // The gain filter starts where it rests for a quiet signal (unity gain): from zero, every reset
    // would fade the first milliseconds in.
    gainFilter.reset (1.0f);
}

float SuperDynamics::timeCoefficient (float timeMs, double rate) noexcept
{
    if (timeMs <= 0.0f)
        return 0.0f;
    return std::exp (static_cast<float> (1000.0 / rate / static_cast<double> (timeMs)) * -6.2831855f);
}

void SuperDynamics::setThresholdDb (float newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    updateGains();
}

void SuperDynamics::setRatio (float newRatio) noexcept
{
    ratio = newRatio;
    updateGains();
}

void SuperDynamics::setKneeDb (float newKneeDb) noexcept
{
    kneeDb = juce::jmax (0.0f, newKneeDb);
    updateGains();
}

void SuperDynamics::setMode (Mode newMode) noexcept
{
    mode = newMode;
    updateGains();
}

void SuperDynamics::setAutoMakeup (bool shouldApplyMakeup) noexcept
{
    autoMakeup = shouldApplyMakeup;
    updateGains();
}

void SuperDynamics::setAttackMs (float newAttackMs) noexcept
{
    attackMs = newAttackMs;
    attackCoefficient = timeCoefficient (attackMs, sampleRate);
    updateRmsCoefficient();
}

void SuperDynamics::setReleaseMs (float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate);
}

void SuperDynamics::setRmsWindowMs (float newWindowMs) noexcept
{
    rmsWindowMs = newWindowMs;
    updateRmsCoefficient();
}

void SuperDynamics::setRmsWindowFollowsAttack (bool shouldFollow) noexcept
{
    rmsWindowFollowsAttack = shouldFollow;
    updateRmsCoefficient();
}

void SuperDynamics::setGainFilterCutoffHz (float newCutoffHz)
{
    gainFilterCutoffHz = newCutoffHz;
    updateGainFilterCutoff();
}

void SuperDynamics::updateGainFilterCutoff()
{
    // The filter rejects cutoffs at or above Nyquist; a low prepared rate must not turn a valid request into one.
    gainFilter.setCutoffFrequency (juce::jlimit (1.0e-3f, static_cast<float> (0.499 * sampleRate), gainFilterCutoffHz));
}

void SuperDynamics::updateRmsCoefficient() noexcept
{
    // Continuous at 1.1 ms: 9 + 10 * 1.1 = 20.
    const float windowMs = rmsWindowFollowsAttack ? (attackMs >= 1.1f ? 20.0f : 9.0f + 10.0f * attackMs) : rmsWindowMs;
    rmsCoefficient = timeCoefficient (windowMs, sampleRate);
}

void SuperDynamics::updateGains() noexcept
{
    slope = (mode == Mode::limiter || ratio > 10000.0f) ? 0.0f : 1.0f / ratio;

    // A margin of 0.01 dB keeps the test clear of the rounding of log2 and of the dB conversion.
    const float lowerDb = thresholdDb - kneeDb;
    const bool unityBelowKnee = mode == Mode::downwardCompressor || mode == Mode::limiter;
    belowKneeLevel = unityBelowKnee && lowerDb > silenceDb + 1.0f ? std::exp2 ((lowerDb - 0.01f) / 6.0205999f) : 0.0f;

    makeupGain = 1.0f;
    if (autoMakeup && mode == Mode::limiter)
        makeupGain = dbToGain (-(1.0f - slope) * thresholdDb);
    else if (autoMakeup && mode == Mode::downwardCompressor)
        makeupGain = dbToGain (-(1.0f - slope) * thresholdDb * 0.5f);

    // With no knee the curve never enters the knee branch; identity coefficients keep the state finite.
    if (kneeDb <= 0.0f)
    {
        kneeA = 0.0f;
        kneeB = 1.0f;
        kneeC = 0.0f;
        return;
    }

    // y = L + a (L - p)^2 equals L at the anchor p and meets the sloped line tangentially at the far edge.
    double a = 0.0, anchor = 0.0;
    const double k = kneeDb, t = thresholdDb;
    switch (mode)
    {
        case Mode::downwardCompressor:
        case Mode::limiter:          a = (1.0 - slope) / (-4.0 * k); anchor = t - k; break;
        case Mode::upwardCompressor: a = (1.0 - slope) / (4.0 * k);  anchor = t + k; break;
        case Mode::downwardExpander: a = (1.0 - ratio) / (4.0 * k);  anchor = t + k; break;
        case Mode::upwardExpander:   a = (1.0 - ratio) / (-4.0 * k); anchor = t - k; break;
    }
    const double b = 1.0 - 2.0 * a * anchor;
    kneeA = static_cast<float> (a);
    kneeB = static_cast<float> (b);
    kneeC = static_cast<float> ((1.0 - a * anchor - b) * anchor);
}

float SuperDynamics::computeGainDb (float levelDb) const noexcept
{
    const float lower = thresholdDb - kneeDb, upper = thresholdDb + kneeDb;
    const auto knee = [&] { return (kneeA * levelDb + kneeB) * levelDb + kneeC; };
    float out = levelDb;
    switch (mode)
    {
        case Mode::downwardCompressor:
        case Mode::limiter:
            out = levelDb >= upper ? thresholdDb + (levelDb - thresholdDb) * slope : (levelDb >= lower ? knee() : levelDb);
            break;
        case Mode::upwardCompressor:
            out = levelDb <= lower ? thresholdDb + (levelDb - thresholdDb) * slope : (levelDb >= upper ? levelDb : knee());
            break;
        case Mode::downwardExpander:
            out = levelDb <= lower ? thresholdDb + (levelDb - thresholdDb) * ratio : (levelDb >= upper ? levelDb : knee());
            break;
        case Mode::upwardExpander:
            out = levelDb >= upper ? juce::jmin (thresholdDb + (levelDb - thresholdDb) * ratio, upwardExpanderCeilingDb)
                                   : (levelDb >= lower ? knee() : levelDb);
            break;
    }
    return juce::jlimit (-rangeDb, rangeDb, out - levelDb);
}

float SuperDynamics::processGain (int channel, float x) noexcept
{
    if (! juce::isPositiveAndBelow (channel, static_cast<int> (levelState.size())))
        return 1.0f;
    return computeGain (static_cast<size_t> (channel), x);
}

inline float SuperDynamics::gainDbForLevel (float level) const noexcept
{
    if (ratio == 1.0f || level < belowKneeLevel)
        return 0.0f;
    return computeGainDb (level > 0.0f ? juce::jmax (gainToDb (level), silenceDb) : silenceDb);
}

inline float SuperDynamics::gainForDb (float gainDb) noexcept
{
    // exp (0) is exactly 1.
    return gainDb == 0.0f ? 1.0f : (gainDb > silenceDb ? dbToGain (gainDb) : 0.0f);
}

inline float SuperDynamics::computeGain (size_t ch, float x) noexcept
{
    float level = std::abs (x);
    if (rmsDetection && ! rmsInDecibels)
    {
        const float power = x * x;
        rmsPowerState[ch] = smooth (power, rmsPowerState[ch], rmsCoefficient);
        level = std::sqrt (juce::jmax (rmsPowerState[ch], 0.0f));
    }
    else if (rmsDetection)
    {
        const float db = x == 0.0f ? rmsFloorDb : juce::jmax (gainToDb (std::abs (x)), rmsFloorDb);
        rmsDbState[ch] = smooth (db, rmsDbState[ch], rmsCoefficient);
        level = rmsDbState[ch] > rmsFloorDb ? dbToGain (rmsDbState[ch]) : 0.0f;
    }

    if (smoothingPoint == SmoothingPoint::level)
    {
        level = smooth (level, levelState[ch], level >= levelState[ch] ? attackCoefficient : releaseCoefficient);
        levelState[ch] = level;
    }

    float gainDb = gainDbForLevel (level);

    if (smoothingPoint == SmoothingPoint::gainDb)
    {
        gainDb = smooth (gainDb, gainDbState[ch], gainDb <= gainDbState[ch] ? attackCoefficient : releaseCoefficient);
        gainDbState[ch] = gainDb;
    }

    float gain = gainForDb (gainDb);

    if (smoothingPoint == SmoothingPoint::linearGain)
    {
        gain = smooth (gain, linearGainState[ch], gain <= linearGainState[ch] ? attackCoefficient : releaseCoefficient);
        linearGainState[ch] = gain;
    }

    if (gainFilterEnabled)
        gain = gainFilter.processSample (static_cast<int> (ch), gain);

    return gain * makeupGain;
}

void SuperDynamics::computeGainsInPasses (float* const* sideChains, int numChannels, int numSamples) noexcept
{
    // The recursions stay in registers, the channels side by side so that their chains overlap, and
    // the logarithm and exponential calls run in a loop of their own, where no state has to survive them.
    constexpr int maxChannels = 2;
    jassert (numChannels <= maxChannels);
    float power[maxChannels] {}, smoothed[maxChannels] {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        power[ch] = rmsPowerState[static_cast<size_t> (ch)];
        smoothed[ch] = levelState[static_cast<size_t> (ch)];
    }
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = sideChains[ch][i];
            float level = std::abs (x);
            if (rmsDetection)
            {
                power[ch] = smooth (x * x, power[ch], rmsCoefficient);
                level = std::sqrt (juce::jmax (power[ch], 0.0f));
            }
            smoothed[ch] = smooth (level, smoothed[ch], level >= smoothed[ch] ? attackCoefficient : releaseCoefficient);
            sideChains[ch][i] = smoothed[ch];
        }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        rmsPowerState[static_cast<size_t> (ch)] = power[ch];
        levelState[static_cast<size_t> (ch)] = smoothed[ch];
    }

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            sideChains[ch][i] = gainForDb (gainDbForLevel (sideChains[ch][i]));

    if (gainFilterEnabled)
    {
        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                sideChains[ch][i] = gainFilter.processSample (ch, sideChains[ch][i]) * makeupGain;
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            vedra::VectorOps::scale (sideChains[ch], makeupGain, numSamples);
    }
}

void SuperDynamics::fillSideChain (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const int numSamples = static_cast<int> (block.getNumSamples());
    const auto input = [&] (int ch) { return block.getChannelPointer (static_cast<size_t> (ch)); };

    if (stereoLink == 0.0f || numChannels < 2)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            vedra::VectorOps::copy (gainBuffer.getWritePointer (ch), input (ch), numSamples);
        return;
    }

    const float amount = std::abs (stereoLink);
    const bool towardsMean = stereoLink > 0.0f;
    float* const* sideChain = gainBuffer.getArrayOfWritePointers();

    if (towardsMean && numChannels == 2)
    {
        // The stereo case of the loop below, written so that it vectorises.
        const float* left = input (0);
        const float* right = input (1);
        float* sideLeft = sideChain[0];
        float* sideRight = sideChain[1];
        for (int i = 0; i < numSamples; ++i)
        {
            const float target = (0.0f + left[i] + right[i]) / 2.0f;
            sideLeft[i] = smooth (left[i], target, amount);
            sideRight[i] = smooth (right[i], target, amount);
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float target = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            target = towardsMean ? target + input (ch)[i] : juce::jmax (target, std::abs (input (ch)[i]));
        if (towardsMean)
            target /= static_cast<float> (numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
            sideChain[ch][i] = smooth (input (ch)[i], target, amount);
    }
}

void SuperDynamics::clipOutput (juce::dsp::AudioBlock<float>& block, int numChannels) const noexcept
{
    const int numSamples = static_cast<int> (block.getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = block.getChannelPointer (static_cast<size_t> (ch));
        if (mode == Mode::limiter && softClip)
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = std::erf (samples[i]);
            continue;
        }
        const float limit = (mode == Mode::limiter || mode == Mode::upwardExpander) ? 1.0f : 2.0f;
        vedra::VectorOps::clip (samples, samples, -limit, limit, numSamples);
    }
}

void SuperDynamics::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const int numChannels = juce::jmin (static_cast<int> (block.getNumChannels()), static_cast<int> (levelState.size()));
    const int chunkSize = gainBuffer.getNumSamples();
    const int numSamples = static_cast<int> (block.getNumSamples());
    if (numChannels == 0 || chunkSize == 0)
        return;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, numSamples - start);
        auto chunk = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
        fillSideChain (chunk, numChannels);

        float* const* gains = gainBuffer.getArrayOfWritePointers();
        if (smoothingPoint == SmoothingPoint::level && ! (rmsDetection && rmsInDecibels) && numChannels <= 2)
        {
            computeGainsInPasses (gains, numChannels, length);
        }
        else
        {
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < numChannels; ++ch)
                    gains[ch][i] = computeGain (static_cast<size_t> (ch), gains[ch][i]);
        }
        for (int ch = 0; ch < numChannels; ++ch)
            vedra::VectorOps::multiply (chunk.getChannelPointer (static_cast<size_t> (ch)), gains[ch], length);

        if (outputClip)
            clipOutput (chunk, numChannels);
    }
}
