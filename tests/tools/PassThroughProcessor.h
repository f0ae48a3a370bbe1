#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plumora::test
{
/** A processor that only delays its input, by a known latency, with float, choice and switch
    parameters named like the product's: what the renderer's alignment and settings are checked against. */
class PassThroughProcessor final : public juce::AudioProcessor
{
public:
    /** Delays by `delaySamples`; reports `latencyBeforeFirstBlock` until one block has been processed,
        the way a processor that re-initialises on its first block reports its new latency late. */
    explicit PassThroughProcessor (int delaySamples = 0, int latencyBeforeFirstBlock = -1);

    juce::AudioParameterFloat* ceiling = nullptr;       // -60 to 0 dB, step 0.1
    juce::AudioParameterChoice* harmonicsType = nullptr; // GRIT, PURE, WARM
    juce::AudioParameterBool* power = nullptr;
    juce::AudioParameterFloat* focus = nullptr;         // 0 to 100, shown as "50%"
    juce::AudioParameterFloat* mix = nullptr;           // 0 to 1, shown as a bare number
    int blocksProcessed = 0;

    const juce::String getName() const override { return "PassThrough"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    int delay;
    int earlyLatency;
    juce::AudioBuffer<float> line;
    int writeIndex = 0;
};
} // namespace plumora::test
