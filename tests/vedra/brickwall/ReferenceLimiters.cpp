/*
 * Runs two limiters one sample at a time and compares recorded output and meters with expected
 * ones. A sample's level becomes a static gain, which falls at once and recovers slowly, then
 * passes a sliding minimum and two box averages before it multiplies delayed audio. The delay
 * matches the reach of the minimum and boxes, so the gain is already down when the peak leaves the
 * delay. The output stage shares one gain among its channels, while the lookahead limiter has a
 * gain path per channel and lets the first serve all at full stereo link. State carries over
 * between blocks, so cutting a signal up differently leaves the audio unchanged.
 */
#include "ReferenceLimiters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/RandomBlockSplitter.h"
#include "vedra/brickwall/OutputStage.h"

namespace plumora::test::reference
{
namespace
{
// NaN fails the comparison and infinity exceeds the largest float, so both become 0. An infinite
// sample would otherwise get a gain of 0, and infinity times 0 is NaN.
float finiteOrZero (float x)
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}
} // namespace

// Keeps the window length, so the next push returns its own value and the window fills up again
// from there.
void SlidingMin::reset()
{
    history.clear();
    sorted.clear();
}

// With a window of 2, pushing 0.5, 0.9, 0.8 and 0.7 drops the 0.5 on the fourth push and returns
// 0.7.
float SlidingMin::push (float value)
{
    history.push_back (value);
    sorted.insert (value);
    // A loop, because a window shortened since the last push can leave several values to drop at
    // once.
    while (history.size() > static_cast<size_t> (window) + 1)
    {
        // Erasing through the iterator removes one copy. Erasing by value would also remove equal
        // gains that are still inside the window.
        sorted.erase (sorted.find (history.front()));
        history.pop_front();
    }
    return *sorted.begin();
}

// The length must be at least 1, since process() indexes the ring and divides by its size.
// Starting the sum at length times value makes the box behave as if that value had been held for
// its whole length.
void Box::fill (int newLength, float value)
{
    ring.assign (static_cast<size_t> (newLength), value);
    sum = static_cast<double> (newLength) * static_cast<double> (value);
    position = 0;
}

float Box::process (float value)
{
    // The slot at position holds the oldest value, so it has to leave the sum before it is
    // overwritten. Four slots filled with 1 and then given 0.5 sum to 3.5 and return 0.875.
    sum += static_cast<double> (value) - static_cast<double> (ring[position]);
    ring[position] = value;
    position = (position + 1) % ring.size();
    // Multiplying by the reciprocal can round differently from dividing by the size, which matters
    // when results are compared closely.
    return static_cast<float> (sum * (1.0 / static_cast<double> (ring.size())));
}

// Delays by the length given to fill(): filled with two zeros, it answers a, b, c with 0, 0, a.
// Length 0 passes the value straight through.
float Delay::process (float value)
{
    if (queue.empty())
        return value;
    queue.push_back (value);
    const auto delayed = queue.front();
    queue.pop_front();
    return delayed;
}

// The edges are placed around ceilingLinear and the parabola around thresholdDb, so the pieces
// join without a step only when both describe the same level.
void Knee::set (float ceilingLinear, float thresholdDb, float kneeDb)
{
    ceiling = ceilingLinear;
    threshold = thresholdDb;
    halfKnee = 0.5f * kneeDb;
    // Half the knee width as a linear ratio: a 6 dB knee reaches 3 dB to each side, a ratio of
    // about 1.41. Without a knee both edges fall on the ceiling and the parabola is never reached.
    const auto edgeRatio = kneeDb > 0.0f ? std::pow (10.0f, kneeDb / 40.0f) : 1.0f;
    lowerEdge = kneeDb > 0.0f ? ceilingLinear / edgeRatio : ceilingLinear;
    upperEdge = kneeDb > 0.0f ? ceilingLinear * edgeRatio : ceilingLinear;
    inverseTwoKnee = kneeDb > 0.0f ? 1.0f / (2.0f * kneeDb) : 0.0f;
}

float Knee::gainFor (float level) const
{
    // Silence leaves here too, before it could reach the division or the logarithm.
    if (level <= lowerEdge)
        return 1.0f;
    if (level >= upperEdge)
        return ceiling / level;
    // d is the distance in dB above the lower edge, and the reduction is d squared over twice the
    // knee. With a 6 dB knee and a threshold of 0 dB, level 1 gives d = 3, a reduction of 0.75 dB
    // and a gain of about 0.917.
    const auto d = 20.0f * std::log10 (level) - threshold + halfKnee;
    return std::exp (-0.05f * 2.302585093f * d * d * inverseTwoKnee);
}

OutputStage::OutputStage (double sampleRate, int numChannels, double lookaheadMs)
    : channels (static_cast<size_t> (numChannels)),
      lookahead (std::max (0, static_cast<int> (std::nearbyint (sampleRate * lookaheadMs / 1000.0))))
{
    for (auto& channel : channels)
        channel.audioDelay.fill (lookahead + brickwall::OutputStage::estimateDelay, 0.0f);
    minimum.setWindow (lookahead);
    // The two boxes together reach back exactly lookahead samples: 96 gives 49 and 49, reaching 48
    // + 48, and 5 gives 3 and 4, reaching 2 + 3. When a peak leaves the delay, the values they
    // average are therefore all minima that include that peak's gain.
    firstBox.fill (lookahead / 2 + 1, 1.0f);
    secondBox.fill (lookahead - lookahead / 2 + 1, 1.0f);
    // The share of the distance kept per sample, for a release time constant of 20 ms.
    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.02)));
}

void OutputStage::setCeilingDb (float newCeilingDb)
{
    ceilingDb = newCeilingDb;
    // At -100 dB and below the linear ceiling is 0, which silences the output.
    ceilingLinear = juce::Decibels::decibelsToGain (newCeilingDb, -100.0f);
    knee.set (ceilingLinear, ceilingDb, kneeDb);
}

void OutputStage::setKneeDb (float newKneeDb)
{
    kneeDb = newKneeDb;
    knee.set (ceilingLinear, ceilingDb, kneeDb);
}

// Returns the level around the sample estimateDelay before x, then stores x. That delay applies
// with true-peak detection off as well, so switching detection never shifts the gain against the
// audio.
float OutputStage::peakEstimate (Channel& channel, float x) const
{
    // The ring holds every sample twice, so older[1..11] are the eleven before x, newest first.
    const auto& h = brickwall::OutputStage::interpolationCoefficients;
    const auto* older = channel.history.data() + channel.position;
    auto estimate = std::abs (older[brickwall::OutputStage::estimateDelay]);
    if (truePeakDetection)
    {
        float interpolated = 0.0f;
        for (size_t phase = 0; phase < 4; ++phase)
        {
            // Coefficients lie in groups of four phases per tap. Tap 0 is x itself, which is not
            // on the ring yet.
            auto y = h[phase] * x;
            for (size_t tap = 1; tap < 12; ++tap)
                y += h[4 * tap + phase] * older[tap];
            interpolated = std::max (interpolated, std::abs (y));
        }
        // The plain sample stays in the maximum, so the interpolation can raise the estimate but
        // never lower it.
        estimate = std::max (estimate, interpolated * truePeakScale);
    }
    // Writing both copies and then stepping backwards keeps the next read contiguous without
    // wrapping: from position 11, x goes to 11 and 23, and at position 10 it is older[1].
    channel.history[static_cast<size_t> (channel.position)] = x;
    channel.history[static_cast<size_t> (channel.position + 12)] = x;
    channel.position = channel.position == 0 ? 11 : channel.position - 1;
    return estimate;
}

void OutputStage::process (juce::dsp::AudioBlock<float> block)
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    // An empty block leaves the meter at its last reading.
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    auto lowest = 1.0f;
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        auto peak = 0.0f;
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& sample = block.getChannelPointer (c)[i];
            // Written back to the block because the second channel loop sends this same sample
            // into the delay.
            sample = finiteOrZero (sample);
            peak = std::max (peak, peakEstimate (channels[c], sample));
        }

        const auto staticGain = knee.gainFor (peak);
        // Taking the lower of this and the previous static gain makes every dip last at least two
        // samples.
        const auto held = std::min (staticGain, previousStaticGain);
        previousStaticGain = staticGain;
        const auto released = currentGain + (held - currentGain) * (1.0f - releaseCoefficient);
        // Falls take effect at once and only rises are smoothed: at 48 kHz a gain of 0.5 heading
        // for 1 moves by about 0.0005 in the first sample.
        currentGain = held >= currentGain ? released : held;
        auto gain = minimum.push (currentGain);
        if (lookahead > 0)
            gain = secondBox.process (firstBox.process (gain));
        lowest = std::min (lowest, gain);

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& sample = block.getChannelPointer (c)[i];
            // The clamp holds sample values to the ceiling even where the averaged gain rounds
            // slightly high or the scaled peak estimate reads low.
            sample = juce::jlimit (-ceilingLinear, ceilingLinear, channels[c].audioDelay.process (sample) * gain);
        }
    }
    gainMeter = lowest;
}

// The audio is always delayed by maxWindow, 10 ms rounded up, whatever the lookahead. The
// lookahead has to be worked out before resetMainStage(), which sizes the boxes from it.
LookaheadLimiter::LookaheadLimiter (double newSampleRate, int numChannels)
    : channels (static_cast<size_t> (numChannels)),
      sampleRate (newSampleRate),
      maxWindow (std::max (1, static_cast<int> (std::ceil (0.01 * newSampleRate))))
{
    for (auto& channel : channels)
    {
        channel.audioDelay.fill (maxWindow, 0.0f);
        channel.windowMinimum.setWindow (maxWindow);
    }
    updateCoefficients();
    updateLookahead (true);
    resetMainStage();
}

// Clears audio and gain history but leaves longEnvelope and fastTarget as they are. Sharing one
// gain path can only resume here, where the delays and boxes of all channels are alike again.
void LookaheadLimiter::resetMainStage()
{
    for (auto& channel : channels)
    {
        channel.audioDelay.fill (maxWindow, 0.0f);
        channel.gainDelay.fill (maxWindow - lookahead, 1.0f);
        channel.windowMinimum.reset();
        channel.lookaheadMinimum.reset();
        channel.firstBox.fill (lookahead / 2 + 1, 1.0f);
        channel.secondBox.fill (lookahead - lookahead / 2 + 1, 1.0f);
        channel.currentGain = 1.0f;
        channel.windowMinimumValue = 1.0f;
        channel.fastTargetAverage = 0.0f;
        channel.targetAverage = 0.0f;
    }
    gainMeter = 1.0f;
    gainsShared = stereoLink >= 1.0f;
}

void LookaheadLimiter::setStereoLink (float link)
{
    stereoLink = juce::jlimit (0.0f, 1.0f, link);
    // Returning to a link of 1 does not restore sharing, because the separate paths may have
    // drifted apart by then.
    if (stereoLink < 1.0f && gainsShared)
    {
        // Channel 0 has served every channel: each takes over its gain path, keeping its own audio.
        for (size_t c = 1; c < channels.size(); ++c)
        {
            auto audio = channels[c].audioDelay;
            channels[c] = channels.front();
            channels[c].audioDelay = audio;
        }
        gainsShared = false;
    }
}

// Moves delay between the gain path's own stages so that their total stays maxWindow. At 48 kHz a
// lookahead of 2 ms is 96 samples, which leaves 384 of 480 for gainDelay.
void LookaheadLimiter::updateLookahead (bool force)
{
    const auto samples = static_cast<int> (std::nearbyint (static_cast<double> (lookaheadMs) * 0.001 * sampleRate));
    const auto newLookahead = juce::jlimit (0, maxWindow, samples);
    if (newLookahead == lookahead && ! force)
        return;

    lookahead = newLookahead;
    for (auto& channel : channels)
    {
        // The lowest gain over the last maxWindow + 1 samples covers everything still in the audio
        // delay, so no waiting peak gets more gain than it needs.
        const auto refill = channel.windowMinimumValue;
        channel.gainDelay.fill (maxWindow - lookahead, refill);
        channel.lookaheadMinimum.setWindow (lookahead);
        channel.firstBox.fill (lookahead / 2 + 1, refill);
        channel.secondBox.fill (lookahead - lookahead / 2 + 1, refill);
    }
}

void LookaheadLimiter::setCeilingDb (float newCeilingDb)
{
    ceilingDb = newCeilingDb;
    ceilingLinear = juce::Decibels::decibelsToGain (newCeilingDb, -100.0f);
    updateKnee();
}

void LookaheadLimiter::setThresholdOffsetDb (float offsetDb)
{
    thresholdOffsetDb = offsetDb;
    updateKnee();
}

void LookaheadLimiter::setClampFactor (float factor)
{
    clampFactor = factor;
    updateKnee();
}

void LookaheadLimiter::setKneeDb (float newKneeDb)
{
    kneeDb = newKneeDb;
    updateKnee();
}

void LookaheadLimiter::setReleaseMs (float newReleaseMs)
{
    releaseMs = newReleaseMs;
    updateCoefficients();
}

void LookaheadLimiter::setLookaheadMs (float newLookaheadMs)
{
    lookaheadMs = std::max (0.0f, newLookaheadMs);
    updateLookahead (false);
}

// The clamp factor and the threshold offset are set separately but should describe the same shift,
// such as 0.944 with 0.5 dB, for the knee to join smoothly.
void LookaheadLimiter::updateKnee()
{
    clampLevel = ceilingLinear * clampFactor;
    knee.set (clampLevel, ceilingDb - thresholdOffsetDb, kneeDb);
}

void LookaheadLimiter::updateCoefficients()
{
    // The floor keeps a release of 0 from dividing by zero. The release values below are the share
    // kept per sample, the others the share moved per sample.
    const auto releaseSamples = static_cast<double> (std::max (releaseMs, 1.0e-3f)) * 0.001 * sampleRate;
    fixedRelease = static_cast<float> (std::exp (-1.0 / releaseSamples));
    fastRelease = static_cast<float> (std::exp (-1.0 / (0.25 * releaseSamples)));
    slowRelease = static_cast<float> (std::exp (-1.0 / (3.0 * releaseSamples)));
    longCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    mediumCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    targetCoefficient = static_cast<float> (1.0 - std::exp (-942.47784 / sampleRate));
}

float LookaheadLimiter::follow (Channel& channel, float target)
{
    auto release = fixedRelease;
    if (adaptiveRelease)
    {
        // Uses the gain of the previous sample, so it follows the average reduction applied so
        // far.
        channel.longEnvelope += (1.0f - channel.currentGain - channel.longEnvelope) * longCoefficient;
        channel.fastTarget += (target - channel.fastTarget) * targetCoefficient;
        channel.fastTargetAverage += (channel.fastTarget - channel.fastTargetAverage) * mediumCoefficient;
        channel.targetAverage += (target - channel.targetAverage) * mediumCoefficient;
        // An average reduction of one sixth or more already counts as fully sustained.
        const auto sustained = std::min (6.0f * channel.longEnvelope, 1.0f);
        const auto ratio = std::min (1.0f, std::max (0.0f, channel.fastTargetAverage / (channel.targetAverage + 1.0e-9f)));
        // The amount moves the blend from sustained towards the ratio when that is larger: 0.6 and
        // 0.9 at an amount of 0.5 give 0.75. A higher blend means a slower release.
        const auto blend = sustained + (std::max (ratio, sustained) - sustained) * adaptiveAmount;
        release = fastRelease + (slowRelease - fastRelease) * blend;
    }
    const auto released = channel.currentGain + (target - channel.currentGain) * (1.0f - release);
    channel.currentGain = target < channel.currentGain ? target : released;

    // Not part of the gain applied here: updateLookahead() refills the stages from it.
    channel.windowMinimumValue = channel.windowMinimum.push (channel.currentGain);
    auto gain = channel.lookaheadMinimum.push (channel.currentGain);
    if (lookahead > 0)
        gain = channel.secondBox.process (channel.firstBox.process (gain));
    return channel.gainDelay.process (gain);
}

void LookaheadLimiter::process (juce::dsp::AudioBlock<float> block)
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    auto lowestApplied = 1.0f;
    std::vector<float> gains (numChannels), applied (numChannels);
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // The lowest gain must be known across all channels before any path advances.
        auto lowest = 1.0f;
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& sample = block.getChannelPointer (c)[i];
            sample = finiteOrZero (sample);
            gains[c] = knee.gainFor (std::abs (sample));
            lowest = std::min (lowest, gains[c]);
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            if (gainsShared)
                applied[c] = c == 0 ? follow (channels[0], lowest) : applied[0];
            else
                applied[c] = follow (channels[c], gains[c] + (lowest - gains[c]) * stereoLink);
            if (c == 0 || ! gainsShared)
                lowestApplied = std::min (lowestApplied, applied[c]);

            auto& sample = block.getChannelPointer (c)[i];
            sample = juce::jlimit (-clampLevel, clampLevel, channels[c].audioDelay.process (sample) * applied[c]);
        }
    }
    gainMeter = lowestApplied;
}
void feed (const juce::dsp::AudioBlock<float>& block, Split split, const std::function<void (const juce::dsp::AudioBlock<float>&, size_t)>& process)
{
    if (split == Split::whole)
        return process (block, 0);

    if (split == Split::singleSamples)
    {
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            process (block.getSubBlock (i, 1), i);
        return;
    }

    size_t start = 0;
    RandomBlockSplitter (17, 700).process (block, [&] (const juce::dsp::AudioBlock<float>& part)
    {
        process (part, start);
        // Advanced after the call, so process gets the position where its part begins.
        start += part.getNumSamples();
    });
}

// The expected buffer must be at least as long as out. A failed assertion leaves only this
// function, and the calling test carries on.
void expectMatchesReference (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& expected,
                             const std::vector<float>& meters, const std::vector<float>& expectedMeters, int numChannels,
                             float tolerance)
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), expected.getSample (ch, i), tolerance) << "channel " << ch << ", sample " << i;
    // Checked first, since the loop indexes both lists by the size of one.
    ASSERT_EQ (meters.size(), expectedMeters.size());
    for (size_t b = 0; b < meters.size(); ++b)
        ASSERT_NEAR (meters[b], expectedMeters[b], tolerance) << "gain meter after block " << b;
}
} // namespace plumora::test::reference
