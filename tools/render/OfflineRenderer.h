#pragma once

#include "ParameterAssignment.h"
#include <functional>
#include <vector>

namespace plumora::render
{
/** Runs a signal through an audio processor exactly as a host renders offline: configure the buses,
    prepare, apply parameter changes, then blocks of a fixed size, with the reported latency removed
    so the output lines up with the input. It streams: the input is pulled and the output handed on
    a block at a time, so memory does not depend on the length. Runs on the calling thread. */
class OfflineRenderer
{
public:
    struct Result
    {
        int latencySamples = 0;             // what the processor reported once its settings took effect, and was removed
        double processingSeconds = 0.0;     // wall time spent inside processBlock
    };

    /** Called with each block of input (the first `numSamples` of the buffer are real samples) before it is processed. */
    std::function<void (const juce::AudioBuffer<float>&, int numSamples)> onInputBlock;
    /** Called with the output in order, samples [start, start + numSamples) of the buffer, as many in
        all as the input; returning a failed result stops the render with it. */
    std::function<juce::Result (const juce::AudioBuffer<float>&, int start, int numSamples)> onOutputBlock;
    /** Called after each block with the fraction done, 0 to 1. */
    std::function<void (double fraction)> onProgress;

    /** Renders `numSamples` samples of `numChannels` (1 or 2) pulled from `source` at `sampleRate` in blocks of `blockSize`.
        Fails with a one-line reason when the processor refuses the channel layout or onOutputBlock fails. */
    juce::Result render (juce::AudioProcessor& processor, juce::PositionableAudioSource& source,
                         int numChannels, juce::int64 numSamples, double sampleRate, int blockSize,
                         const std::vector<ParameterAssignment>& assignments, Result& result);

    /** Blocks processed before the reported latency is taken: changes applied before the first block
        take effect in it, and a processor reports the latency they bring at the start of the next. */
    static constexpr int blocksBeforeLatencyIsKnown = 2;
};
} // namespace plumora::render
