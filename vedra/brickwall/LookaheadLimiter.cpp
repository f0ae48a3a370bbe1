#include "LookaheadLimiter.h"

#include <cmath>
#include <limits>

namespace brickwall
{
namespace
{
/** NaN and infinities become silence; anything finite passes unchanged. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}
} // namespace

void LookaheadLimiter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxWindow = std::max (1, static_cast<int> (std::ceil (maxDelaySeconds * sampleRate)));

    channels.resize (static_cast<size_t> (spec.numChannels));
    for (auto& state : channels)
    {
        state.audioDelay.prepare (maxWindow);
        state.audioDelay.fill (maxWindow, 0.0f);
        state.gainDelay.prepare (maxWindow);
        state.windowMinimum.prepare (maxWindow);
        state.windowMinimum.setWindow (maxWindow);
        state.lookaheadMinimum.prepare (maxWindow);
        state.firstBox.prepare (maxWindow / 2 + 1);
        state.secondBox.prepare (maxWindow - maxWindow / 2 + 1);
    }
    inputs.assign (channels.size(), 0.0f);
    gains.assign (channels.size(), 1.0f);
    channelData.assign (channels.size(), nullptr);

    updateCoefficients();
    lookaheadInitialised = false;
    updateLookahead();
    resetMainStage();
}

void LookaheadLimiter::resetMainStage() noexcept
{
    for (auto& state : channels)
    {
        state.audioDelay.fill (0.0f);
        state.gainDelay.fill (1.0f);
        state.windowMinimum.reset();
        state.lookaheadMinimum.reset();
        state.firstBox.fill (1.0f);
        state.secondBox.fill (1.0f);
        state.currentGain = 1.0f;
        state.windowMinimumValue = 1.0f;
        state.fastTargetAverage = 0.0f;
        state.targetAverage = 0.0f;
    }
    gainMeter = 1.0f;
}

void LookaheadLimiter::updateLookahead() noexcept
{
    const auto samples = static_cast<int> (std::nearbyint (static_cast<double> (lookaheadMs) * 0.001 * sampleRate));
    const auto newLookahead = juce::jlimit (0, maxWindow, samples);
    if (newLookahead == lookahead && lookaheadInitialised)
        return;

    lookahead = newLookahead;
    lookaheadInitialised = true;

    for (auto& state : channels)
    {
        // The gain queued in the delay is the channel's lowest gain of the whole delay span, so the
        // shorter or longer path never lets a peak through while it refills.
        const auto refill = state.windowMinimumValue;
        state.gainDelay.fill (maxWindow - lookahead, refill);
        state.lookaheadMinimum.setWindow (lookahead);
        state.firstBox.fill (lookahead / 2 + 1, refill);
        state.secondBox.fill (lookahead - lookahead / 2 + 1, refill);
    }
}

void LookaheadLimiter::setCeilingDb (float newCeilingDb) noexcept
{
    ceilingDb = newCeilingDb;
    ceilingLinear = juce::Decibels::decibelsToGain (newCeilingDb, -100.0f);
    updateKnee();
}

void LookaheadLimiter::setThresholdOffsetDb (float offsetDb) noexcept
{
    thresholdOffsetDb = offsetDb;
    updateKnee();
}

void LookaheadLimiter::setClampFactor (float factor) noexcept
{
    clampFactor = factor;
    updateKnee();
}

void LookaheadLimiter::setKneeDb (float newKneeDb) noexcept
{
    kneeDb = newKneeDb;
    updateKnee();
}

void LookaheadLimiter::setReleaseMs (float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    updateCoefficients();
}

void LookaheadLimiter::setLookaheadMs (float newLookaheadMs) noexcept
{
    lookaheadMs = std::max (0.0f, newLookaheadMs);
    updateLookahead();
}

void LookaheadLimiter::updateKnee() noexcept
{
    clampLevel = ceilingLinear * clampFactor;
    knee.set (clampLevel, ceilingDb - thresholdOffsetDb, kneeDb);
}

void LookaheadLimiter::updateCoefficients() noexcept
{
    const auto releaseSamples = static_cast<double> (std::max (releaseMs, 1.0e-3f)) * 0.001 * sampleRate;
    fixedRelease = static_cast<float> (std::exp (-1.0 / releaseSamples));
    fastRelease = static_cast<float> (std::exp (-1.0 / (0.25 * releaseSamples)));
    slowRelease = static_cast<float> (std::exp (-1.0 / (3.0 * releaseSamples)));
    longCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    mediumCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    targetCoefficient = static_cast<float> (1.0 - std::exp (-942.47784 / sampleRate));
}

float LookaheadLimiter::releaseCoefficientFor (ChannelState& state, float target) const noexcept
{
    if (! adaptiveRelease)
        return fixedRelease;

    state.longEnvelope += (1.0f - state.currentGain - state.longEnvelope) * longCoefficient;
    state.fastTarget += (target - state.fastTarget) * targetCoefficient;
    state.fastTargetAverage += (state.fastTarget - state.fastTargetAverage) * mediumCoefficient;
    state.targetAverage += (target - state.targetAverage) * mediumCoefficient;

    // Sustained heavy reduction slows the release (no pumping); a fast-moving target speeds it up.
    const auto sustained = std::min (6.0f * state.longEnvelope, 1.0f);
    const auto ratio = juce::jlimit (0.0f, 1.0f, state.fastTargetAverage / (state.targetAverage + 1.0e-9f));
    const auto blend = sustained + (std::max (ratio, sustained) - sustained) * adaptiveAmount;
    return fastRelease + (slowRelease - fastRelease) * blend;
}

void LookaheadLimiter::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto link = stereoLink;
    const auto useBoxes = lookahead > 0;
    auto lowestApplied = 1.0f;

    for (size_t c = 0; c < numChannels; ++c)
        channelData[c] = block.getChannelPointer (c);

    for (size_t i = 0; i < numSamples; ++i)
    {
        auto lowest = 1.0f;
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto x = finiteOrZero (channelData[c][i]);
            inputs[c] = x;
            gains[c] = knee.gainFor (std::abs (x));
            lowest = std::min (lowest, gains[c]);
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& state = channels[c];
            const auto target = gains[c] + (lowest - gains[c]) * link;
            const auto release = releaseCoefficientFor (state, target);

            if (target < state.currentGain)
                state.currentGain = target;
            else
                state.currentGain += (target - state.currentGain) * (1.0f - release);

            state.windowMinimumValue = state.windowMinimum.push (state.currentGain);

            auto gain = state.lookaheadMinimum.push (state.currentGain);
            if (useBoxes)
                gain = state.secondBox.process (state.firstBox.process (gain));

            const auto appliedGain = state.gainDelay.process (gain);
            const auto delayed = state.audioDelay.process (inputs[c]);
            lowestApplied = std::min (lowestApplied, appliedGain);

            channelData[c][i] = juce::jlimit (-clampLevel, clampLevel, delayed * appliedGain);
        }
    }

    gainMeter = lowestApplied;
}
} // namespace brickwall
