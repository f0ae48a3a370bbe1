#pragma once

#include "plugin/PluginProcessor.h"
#include <cmath>
#include <initializer_list>
#include <utility>

namespace plumora::test
{
/** True when no sample of the buffer is a NaN or an infinity. */
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** Runs a processor over a whole signal as a host would: settings first, blocks of a fixed size. */
struct ChainHarness
{
    using Settings = std::initializer_list<std::pair<const char*, float>>;

    ChainHarness (double rate, int block, Settings settings = {}) : sampleRate (rate), blockSize (block)
    {
        for (const auto& [id, value] : settings)
            processor.getParameterManager().setValue (id, value);
        processor.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi); // the first block applies the settings
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Processes the buffer in place in blocks of blockSize. */
    void render (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processor.processBlock (view, midi);
        }
    }

    double sampleRate;
    int blockSize;
    CorvaneAudioProcessor processor;
};
} // namespace plumora::test
