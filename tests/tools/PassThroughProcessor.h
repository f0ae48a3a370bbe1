#pragma once

#include "support/StubProcessor.h"

namespace plumora::test
{
/** A processor that only delays its input, by a known latency, with float, choice and switch
    parameters named like the product's: what the renderer's alignment and settings are checked against. */
class PassThroughProcessor final : public StubProcessor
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
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    int delay;
    int earlyLatency;
    juce::AudioBuffer<float> line;
    int writeIndex = 0;
};
} // namespace plumora::test
