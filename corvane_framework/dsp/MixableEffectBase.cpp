/*
 * Cross-fades an effect's processed signal with a copy of its input, following one smoothed level
 * in dB. setMix and setIsPowered set the target of that level; process turns it into per-sample
 * wet and dry gains, runs the virtual hooks and mixes. Call reserveBlock and
 * prepareWetLevelSmoothers beforehand: without smoothers, process returns and leaves the audio
 * untouched.
 */
#include "MixableEffectBase.h"
#include "vedra/util/VectorOps.h"

namespace corvane
{
namespace
{
constexpr float silenceDb = -100.0f;

} // namespace

void MixableEffectBase::setMix (double newMixPercent, bool jump)
{
    mixPercent = newMixPercent;
    // 50 % gives 20 * log10 (0.5) = -6.02 dB. Power off or 0 % gives -100 dB directly, since log10
    // (0) is minus infinity.
    const double e = (isPowered ? 1.0 : 0.0) * newMixPercent / 100.0;
    const auto levelDb = static_cast<float> (e > 0.0 ? juce::jmax (20.0 * std::log10 (e), -100.0) : -100.0);

    for (auto& s : wetLevelSmoothers)
    {
        if (jump)
            s.setCurrentAndTargetValue (levelDb);
        else
            s.setTargetValue (levelDb);
    }
}

void MixableEffectBase::setIsPowered (bool powered, bool jump)
{
    isPowered = powered;
    setMix (mixPercent, jump);
    resetPending = ! isPowered;
}

void MixableEffectBase::prepareWetLevelSmoothers (int numChannels, double newSampleRate)
{
    // A smoother added here starts at 0 dB, fully wet, so any other mix has to be set again
    // afterwards.
    wetLevelSmoothers.resize (static_cast<size_t> (juce::jmax (0, numChannels)));
    // At 44100 Hz the default 0.035 s is 1543.5, so 1543 samples.
    const auto rampLength = static_cast<int> (std::floor (rampSeconds * newSampleRate));
    for (auto& s : wetLevelSmoothers)
    {
        s.reset (rampLength);
        s.setCurrentAndTargetValue (s.getTargetValue());
    }
}

float MixableEffectBase::getWetLevelDb() const noexcept
{
    return wetLevelSmoothers.empty() ? silenceDb : wetLevelSmoothers.front().getCurrentValue();
}

void MixableEffectBase::reserveBlock (int numChannels, int maxBlockSize)
{
    dryBuffer.setSize (juce::jmax (1, numChannels), juce::jmax (1, maxBlockSize), false, true, false);
    dryGains.reserve (static_cast<size_t> (juce::jmax (1, maxBlockSize)));
    wetGains.reserve (static_cast<size_t> (juce::jmax (1, maxBlockSize)));
}

void MixableEffectBase::fillGainCurves (int numSamples) noexcept
{
    auto& smoother = wetLevelSmoothers.front();
    for (int i = 0; i < numSamples; ++i)
    {
        const float levelDb = smoother.getNextValue();
        // At -100 dB the gain is exactly 0, so a finished fade-out leaves no residue. At -6.02 dB
        // wet and dry are both about 0.5.
        const float wet = juce::Decibels::decibelsToGain (levelDb, silenceDb);
        const float dry = dryAtUnity ? 1.0f : 1.0f - wet;

        // Once the ramp ends the gains are constant, so the rest of the block is filled at once.
        if (! smoother.isSmoothing())
        {
            vedra::VectorOps::fill (wetGains.data() + i, wet, numSamples - i);
            vedra::VectorOps::fill (dryGains.data() + i, dry, numSamples - i);
            return;
        }
        wetGains[static_cast<size_t> (i)] = wet;
        dryGains[static_cast<size_t> (i)] = dry;
    }
}

void MixableEffectBase::process (float* const* channels, int numChannels, int numSamples)
{
    if (wetLevelSmoothers.empty() || numChannels <= 0)
        return;

    juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);
    preProcessBuffer (buffer);

    auto& smoother = wetLevelSmoothers.front();
    const bool switchedOff = ! isPowered || mixPercent == 0.0;
    // The shortcut waits until the fade has reached -100 dB; taking it earlier would cut the wet
    // signal off with a click.
    if (switchedOff && static_cast<int> (smoother.getCurrentValue()) == static_cast<int> (silenceDb) && ! alwaysProcess)
    {
        if (onFullyDry && resetPending)
        {
            onFullyDry();
            resetPending = false;
        }
        processBufferDry (buffer);
        return;
    }

    const bool wetOnly = ! alwaysMix && (isPowered ? mixPercent : 0.0) == 100.0 && smoother.getCurrentValue() == 0.0f
                         && ! smoother.isSmoothing() && ! dryAtUnity;

    dryBuffer.setSize (numChannels, numSamples, false, true, true);
    dryGains.resize (static_cast<size_t> (numSamples));
    wetGains.resize (static_cast<size_t> (numSamples));
    fillGainCurves (numSamples);
    // Only the first smoother was advanced; copying it keeps the other channels in step.
    for (size_t ch = 1; ch < wetLevelSmoothers.size(); ++ch)
        wetLevelSmoothers[ch] = smoother;

    // The copy must precede processBuffer, which overwrites the channels in place.
    if (! wetOnly)
        for (int ch = 0; ch < numChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, channels[ch], numSamples);

    processBuffer (buffer);

    if (! wetOnly)
    {
        processBufferDry (dryBuffer);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            vedra::VectorOps::multiply (channels[ch], wetGains.data(), numSamples);
            vedra::VectorOps::addProduct (channels[ch], dryBuffer.getReadPointer (ch), dryGains.data(), numSamples);
        }
    }

    postProcessBuffer (buffer);
}
} // namespace corvane
