#pragma once

#include "corvane_framework/dsp/MixableEffectBase.h"
#include "plugin/dsp/SampleFIFO.h"

/** The whole audio chain. The change actions of the parameters store values into its settings and
    raise its dirty flags (audio thread); the chain turns them into stage settings at the start of
    its next block. Reports its latency and keeps the dry path aligned with it. */
class Effect : public corvane::MixableEffectBase
{
public:
    Effect();

    void initialize (const juce::dsp::ProcessSpec& spec) override;
    void processBuffer (juce::AudioBuffer<float>& buffer) override;
    void processBufferDry (juce::AudioBuffer<float>& buffer) override;
    void preProcessBuffer (juce::AudioBuffer<float>& buffer) override;
    void postProcessBuffer (juce::AudioBuffer<float>& buffer) override;
    /** Fades the chain and OUTPUT in or out; INPUT keeps acting while bypassed. */
    void setIsPowered (bool powered, bool jump) override;

    /** Clears every stage's state. */
    void reset();

    //== Settings: written by the change actions on the audio thread ==
    float focusAmount = 0.5f;
    float dimensionAmount = 0.0f;
    float pushAmount = 0.0f;
    float ceilingDb = -1.0f;
    float harmonicsAmount = 0.0f;
    std::atomic<int> harmonicsType { 0 };
    int activeHarmonicsType = 0;
    bool linearPhase = false;
    bool stereoMode = true;
    bool stereoLink = true;
    std::atomic<int> ditherMode { 0 };
    int qualityIndex = 1;
    std::atomic<bool> processingDirty { false }, pushDirty { false }, reinitialiseDirty { false }, linkDirty { false };

    /** Total latency in host-rate samples; the processor reports it rounded every block. */
    float latencySamples = 0.0f;

    /** Mono copies of the chain's input and output for the analysers (audio thread writes). */
    SampleFIFO inputFifo { 16384 }, outputFifo { 16384 };

    corvane::MixableProcessorWrapper<juce::dsp::Gain<float>> inputGain, outputGain;

private:
    void applySettings();
    void updateProcessing();
    void updatePushProcessing();
    static void writeAnalysis (SampleFIFO& fifo, const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    juce::dsp::ProcessSpec storedSpec { 44100.0, 512, 2 };
};
