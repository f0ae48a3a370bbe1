#pragma once

#include "ParameterAssignment.h"
#include <functional>
#include <vector>

namespace plumora::render
{
/** Runs a whole signal through an audio processor exactly as a host renders offline: configure the
    buses, prepare, apply parameter changes, then blocks of a fixed size, with the reported latency
    removed so the output lines up with the input. Runs on the calling (message) thread. */
class OfflineRenderer
{
public:
    struct Result
    {
        juce::AudioBuffer<float> output;    // as many channels and samples as the input
        int latencySamples = 0;             // what the processor reported at the end, and was removed
        double processingSeconds = 0.0;     // wall time spent inside processBlock
    };

    /** Called with each block of input (the first `numSamples` of the buffer are real samples) before it is processed. */
    std::function<void (const juce::AudioBuffer<float>&, int numSamples)> onInputBlock;
    /** Called after each block with the fraction done, 0 to 1. */
    std::function<void (double fraction)> onProgress;

    /** Renders `numSamples` samples of `numChannels` (1 or 2) pulled from `source` at `sampleRate` in blocks of `blockSize`.
        Fails with a one-line reason when the processor refuses the channel layout. */
    juce::Result render (juce::AudioProcessor& processor, juce::PositionableAudioSource& source,
                         int numChannels, juce::int64 numSamples, double sampleRate, int blockSize,
                         const std::vector<ParameterAssignment>& assignments, Result& result);
};
} // namespace plumora::render
