#include "Effect.h"

namespace
{
/** Output samples stay within +-2 whatever the stages produce; a non-finite sample becomes silence. */
void safetyClip (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-2.0f, 2.0f, samples[i]) : 0.0f;
}
} // namespace

Effect::Effect()
{
    for (auto* stage : { static_cast<corvane::MixableEffectBase*> (this), static_cast<corvane::MixableEffectBase*> (&inputGain),
                         static_cast<corvane::MixableEffectBase*> (&outputGain) })
        stage->rampSeconds = 0.035;
    inputGain.processor.setRampDurationSeconds (0.0);
    outputGain.processor.setRampDurationSeconds (0.0);
}

void Effect::initialize (const juce::dsp::ProcessSpec& spec)
{
    const int numChannels = static_cast<int> (spec.numChannels);
    for (auto* gain : { &inputGain, &outputGain })
    {
        gain->prepareWetLevelSmoothers (numChannels, spec.sampleRate);
        gain->setSampleRate (spec.sampleRate);
        gain->initialize (spec);
    }
    storedSpec = spec;
    reserveBlock (numChannels, static_cast<int> (spec.maximumBlockSize));
    latencySamples = 0.0f;
    updateProcessing();
    updatePushProcessing();
    reset();
}

void Effect::reset()
{
    inputGain.processor.reset();
    outputGain.processor.reset();
}

void Effect::updateProcessing()
{
    activeHarmonicsType = harmonicsType.load();
}

void Effect::updatePushProcessing() {}

void Effect::applySettings()
{
    if (processingDirty.exchange (false))
        updateProcessing();
    if (pushDirty.exchange (false))
        updatePushProcessing();
    linkDirty.exchange (false);
    if (reinitialiseDirty.exchange (false))
    {
        prepareWetLevelSmoothers (static_cast<int> (storedSpec.numChannels), getSampleRate());
        initialize (storedSpec);
    }
}

void Effect::writeAnalysis (SampleFIFO& fifo, const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const float* c0 = buffer.getReadPointer (0);
    const float* c1 = buffer.getReadPointer (numChannels == 2 ? 1 : 0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        fifo.push ((c0[i] + c1[i]) * 0.5f);
}

void Effect::processBuffer (juce::AudioBuffer<float>& buffer)
{
    applySettings();
    const int n = buffer.getNumChannels();
    const int processed = (n == 2 && ! stereoMode) ? 1 : n;

    writeAnalysis (inputFifo, buffer, processed);

    if (processed < n)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    writeAnalysis (outputFifo, buffer, n);
    for (int ch = 0; ch < juce::jmin (n, 2); ++ch)
        safetyClip (buffer.getWritePointer (ch), buffer.getNumSamples());
}

void Effect::processBufferDry (juce::AudioBuffer<float>&)
{
    applySettings();
}

void Effect::preProcessBuffer (juce::AudioBuffer<float>& buffer)
{
    inputGain.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void Effect::postProcessBuffer (juce::AudioBuffer<float>& buffer)
{
    outputGain.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void Effect::setIsPowered (bool powered, bool jump)
{
    corvane::MixableEffectBase::setIsPowered (powered, jump);
    outputGain.setIsPowered (powered, jump);
}
