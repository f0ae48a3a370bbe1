/*
 * Delays audio by a fixed number of samples through a ring buffer and never reads its parameters,
 * so their values cannot change the sound. prepareToPlay has to run first: it sizes and clears the
 * buffer that processBlock then writes and reads in place. The two also share the write position
 * and the block count, and the count decides which latency is reported.
 */
#include "PassThroughProcessor.h"
#include "plugin/ParamIDs.h"

namespace plumora::test
{
// A negative latencyBeforeFirstBlock, the default, means the true delay is reported from the
// start. addParameter hands each parameter to the base processor, which owns it; the member
// pointers only refer to it.
PassThroughProcessor::PassThroughProcessor (int delaySamples, int latencyBeforeFirstBlock)
    : StubProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      delay (delaySamples), earlyLatency (latencyBeforeFirstBlock < 0 ? delaySamples : latencyBeforeFirstBlock)
{
    addParameter (power = new juce::AudioParameterBool ({ ParamIDs::power, 1 }, "Power", true));
    addParameter (ceiling = new juce::AudioParameterFloat ({ ParamIDs::ceiling, 1 }, "Output Max",
                                                           juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f), -0.1f,
                                                           juce::AudioParameterFloatAttributes().withLabel (" dB")));
    addParameter (harmonicsType = new juce::AudioParameterChoice ({ ParamIDs::harmonicsType, 1 }, "Harmonics Type",
                                                                  juce::StringArray { "GRIT", "PURE", "WARM" }, 1));
    // No unit labels: one shows its unit in its text, as the product's percentages do, one a bare number.
    addParameter (focus = new juce::AudioParameterFloat ({ ParamIDs::focus, 1 }, "Focus", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 50.0f,
                                                         juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                                             [] (float v, int) { return juce::String ((int) v) + "%"; })));
    addParameter (mix = new juce::AudioParameterFloat ({ "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
}

void PassThroughProcessor::prepareToPlay (double, int)
{
    // One slot more than the delay, so that a delay of 0 still has a slot to write and read.
    line.setSize (getTotalNumOutputChannels(), delay + 1);
    line.clear();
    writeIndex = 0;
    blocksProcessed = 0;
    setLatencySamples (earlyLatency);
}

void PassThroughProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The first block still reports earlyLatency; the true delay is reported from the second call
    // on.
    setLatencySamples (blocksProcessed == 0 ? earlyLatency : delay);
    const int size = line.getNumSamples();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The slot after the newest is the oldest. With a delay of 3 the size is 4: sample 5 goes
        // to slot 1, and slot 2 still holds sample 2. With a delay of 0 both indices are 0, so the
        // write below must come before the read.
        const int readIndex = (writeIndex + 1) % size;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            line.setSample (ch, writeIndex, buffer.getSample (ch, i));
            buffer.setSample (ch, i, line.getSample (ch, readIndex));
        }
        writeIndex = readIndex;
    }
    ++blocksProcessed;
}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) && layouts.getMainInputChannelSet() == out;
}
} // namespace plumora::test
