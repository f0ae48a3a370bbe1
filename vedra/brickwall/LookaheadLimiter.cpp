#include "LookaheadLimiter.h"

#include "ChunkGains.h"
#include "FiniteSample.h"

#include <cmath>

namespace brickwall
{
void LookaheadLimiter::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    maxWindow = std::max (1, static_cast<int> (std::ceil (maxDelaySeconds * sampleRate)));

    // Every channel starts afresh: resetMainStage keeps the slow envelopes, a new prepare must not.
    // The rings keep their storage when the channel count stays, so preparing again at a rate
    // prepared before allocates nothing.
    channels.resize (static_cast<size_t> (processSpec.numChannels));
    for (auto& state : channels)
    {
        state.currentGain = 1.0f;
        state.longEnvelope = state.fastTarget = state.fastTargetAverage = state.targetAverage = 0.0f;
        state.audioDelay.prepare (maxWindow);
        state.audioDelay.fill (maxWindow, 0.0f);
        state.gainDelay.prepare (maxWindow);
        state.recentGains.prepare (maxWindow + 1);
        state.lookaheadMinimum.prepare (maxWindow);
        state.firstBox.prepare (maxWindow / 2 + 1);
        state.secondBox.prepare (maxWindow - maxWindow / 2 + 1);
    }
    staticGains.assign (channels.size() * chunkSize, 1.0f);
    lowestGains.assign (chunkSize, 1.0f);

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
        state.recentGains.fill (1.0f);
        state.lookaheadMinimum.reset();
        state.firstBox.fill (1.0f);
        state.secondBox.fill (1.0f);
        state.currentGain = 1.0f;
        state.fastTargetAverage = 0.0f;
        state.targetAverage = 0.0f;
    }
    gainMeter = 1.0f;
    gainsShared = stereoLink >= 1.0f;
}

void LookaheadLimiter::ChannelState::copyGainStateFrom (const ChannelState& other) noexcept
{
    gainDelay = other.gainDelay;
    recentGains = other.recentGains;
    lookaheadMinimum = other.lookaheadMinimum;
    firstBox = other.firstBox;
    secondBox = other.secondBox;
    currentGain = other.currentGain;
    longEnvelope = other.longEnvelope;
    fastTarget = other.fastTarget;
    fastTargetAverage = other.fastTargetAverage;
    targetAverage = other.targetAverage;
}

void LookaheadLimiter::setStereoLink (float link) noexcept
{
    stereoLink = juce::jlimit (0.0f, 1.0f, link);
    if (stereoLink < 1.0f && gainsShared)
    {
        for (size_t c = 1; c < channels.size(); ++c)
            channels[c].copyGainStateFrom (channels.front());
        gainsShared = false;
    }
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
        // shorter or longer path never lets a peak through while it refills. (Gains never exceed 1, the
        // value the recent gains start from after a reset.)
        const auto refill = state.recentGains.get();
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

void LookaheadLimiter::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    auto lowestApplied = 1.0f;
    for (size_t start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = static_cast<int> (std::min (chunkSize, numSamples - start));
        auto* lowest = lowestGains.data();
        const auto channelGains = [this] (size_t c) { return staticGains.data() + c * chunkSize; };

        // Static gains of every channel and their minimum per sample. Non-finite input is
        // replaced in the block so the delay below only ever holds finite audio.
        std::fill (lowest, lowest + n, 1.0f);
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c) + start;
            auto* gain = channelGains (c);
            zeroNonFinite (data, n);
            for (int i = 0; i < n; ++i)
                gain[i] = std::abs (data[i]);
            knee.levelsToGains (gain, n);
            for (int i = 0; i < n; ++i)
                lowest[i] = std::min (lowest[i], gain[i]);
        }

        if (gainsShared)
        {
            // Every channel's target is the linked minimum: one recursion serves them all.
            lowestApplied = std::min (lowestApplied, followTargets<1> (0, &lowest, n));
            for (size_t c = 0; c < numChannels; ++c)
                delayAndApply (c, block.getChannelPointer (c) + start, lowest, n);
            continue;
        }

        const auto link = stereoLink;
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* gain = channelGains (c);
            for (int i = 0; i < n; ++i)
                gain[i] += (lowest[i] - gain[i]) * link;
        }

        // From the linked target on, every channel runs on its own; two at a time, because each
        // channel's release is one long dependency chain that a second channel can overlap.
        size_t c = 0;
        for (; c + 1 < numChannels; c += 2)
        {
            float* const targets[] = { channelGains (c), channelGains (c + 1) };
            lowestApplied = std::min (lowestApplied, followTargets<2> (c, targets, n));
        }
        if (c < numChannels)
        {
            float* const targets[] = { channelGains (c) };
            lowestApplied = std::min (lowestApplied, followTargets<1> (c, targets, n));
        }
        for (c = 0; c < numChannels; ++c)
            delayAndApply (c, block.getChannelPointer (c) + start, channelGains (c), n);
    }

    gainMeter = lowestApplied;
}

void LookaheadLimiter::delayAndApply (size_t channel, float* data, const float* gains, int n) noexcept
{
    channels[channel].audioDelay.process (data, n);
    applyClampedGains (data, gains, clampLevel, n);
}

template <size_t count>
float LookaheadLimiter::followTargets (size_t firstChannel, float* const* targets, int n) noexcept
{
    const auto adaptive = adaptiveRelease;
    const auto amount = adaptiveAmount;
    const auto fixed = fixedRelease, fast = fastRelease, slow = slowRelease;
    const auto longC = longCoefficient, mediumC = mediumCoefficient, targetC = targetCoefficient;

    // The recursive state lives in locals for the chunk, where the stores of the gains cannot alias it.
    ChannelState* states[count];
    float current[count], envelope[count], fastTarget[count], fastAverage[count], average[count];
    for (size_t k = 0; k < count; ++k)
    {
        states[k] = &channels[firstChannel + k];
        current[k] = states[k]->currentGain;
        envelope[k] = states[k]->longEnvelope;
        fastTarget[k] = states[k]->fastTarget;
        fastAverage[k] = states[k]->fastTargetAverage;
        average[k] = states[k]->targetAverage;
    }

    for (int i = 0; i < n; ++i)
    {
        for (size_t k = 0; k < count; ++k)
        {
            const auto target = targets[k][i];

            auto release = fixed;
            if (adaptive)
            {
                envelope[k] += (1.0f - current[k] - envelope[k]) * longC;
                fastTarget[k] += (target - fastTarget[k]) * targetC;
                fastAverage[k] += (fastTarget[k] - fastAverage[k]) * mediumC;
                average[k] += (target - average[k]) * mediumC;

                // Sustained heavy reduction slows the release (no pumping); a fast-moving target speeds it up.
                const auto sustained = std::min (6.0f * envelope[k], 1.0f);
                const auto ratio = std::min (1.0f, std::max (0.0f, fastAverage[k] / (average[k] + 1.0e-9f)));
                const auto blend = sustained + (std::max (ratio, sustained) - sustained) * amount;
                release = fast + (slow - fast) * blend;
            }

            // Attack at once, release smoothly; a select, because the comparison follows the programme
            // and would mispredict as a branch.
            const auto released = current[k] + (target - current[k]) * (1.0f - release);
            current[k] = target < current[k] ? target : released;
            targets[k][i] = current[k];
        }
    }

    // The rest of the way, from the release's gain to the gain that meets its sample, is one pass each.
    auto lowestApplied = 1.0f;
    for (size_t k = 0; k < count; ++k)
    {
        auto& state = *states[k];
        auto* gains = targets[k];
        state.currentGain = current[k];
        state.longEnvelope = envelope[k];
        state.fastTarget = fastTarget[k];
        state.fastTargetAverage = fastAverage[k];
        state.targetAverage = average[k];

        state.recentGains.push (gains, n);
        state.lookaheadMinimum.process (gains, n);
        if (lookahead > 0)
        {
            state.firstBox.process (gains, n);
            state.secondBox.process (gains, n);
        }
        state.gainDelay.process (gains, n);
        lowestApplied = std::min (lowestApplied, lowestGain (gains, n));
    }
    return lowestApplied;
}
} // namespace brickwall
