/*
 * Drives a processor through fixed-size blocks and holds back its output until the latency is
 * known. The opening blocks are collected in `held`; once the processor has reported its latency,
 * a single `emit` call hands on whatever output they contain, and later blocks go through `emit`
 * directly. `processed` and `emitted` carry the stream position from block to block. A failed
 * result from the output callback ends the loop, after which the processor and the source are
 * still released.
 */
#include "OfflineRenderer.h"

namespace plumora::render
{
juce::Result OfflineRenderer::render (juce::AudioProcessor& processor, juce::PositionableAudioSource& source,
                                      int numChannels, juce::int64 numSamples, double sampleRate, int blockSize,
                                      const std::vector<ParameterAssignment>& assignments, Result& result)
{
    jassert (blockSize > 0 && numSamples >= 0);
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (numChannels < 1 || numChannels > 2 || ! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor does not take " + juce::String (numChannels) + "-channel audio");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    source.prepareToPlay (blockSize, sampleRate);
    source.setNextReadPosition (0);

    // Changes land in the processor's queue and take effect at the start of the first block.
    for (const auto& assignment : assignments)
        assignment.apply();

    // The first blocks are held until the latency they bring is reported; from then on each block's
    // samples at stream positions [latency, latency + numSamples) are the output.
    juce::AudioBuffer<float> held (numChannels, blocksBeforeLatencyIsKnown * blockSize);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 ticks = 0, processed = 0, emitted = 0;
    juce::int64 latency = -1;
    auto outcome = juce::Result::ok();

    const auto emit = [&] (const juce::AudioBuffer<float>& from, int offset, juce::int64 streamStart, int count)
    {
        // The wanted span is clipped to this buffer. With blocks of 512, a latency of 700 and 1000
        // samples to render, the held 1024 give positions 700 to 1024 (324 samples), the next
        // block gives 512 and the one after it the last 164, ending at 1700.
        const auto first = std::max (streamStart, latency + emitted);
        const auto end = std::min (streamStart + count, latency + numSamples);
        if (first >= end || ! outcome.wasOk())
            return;
        const int n = (int) (end - first);
        if (onOutputBlock)
            outcome = onOutputBlock (from, offset + (int) (first - streamStart), n);
        emitted += n;
    };

    // An input of zero samples still runs the held blocks, since the latency must be read before
    // the loop can end.
    for (int blockIndex = 0; outcome.wasOk() && (latency < 0 || emitted < numSamples); ++blockIndex)
    {
        // When the source is used up `real` falls to 0, and silent blocks push the delayed tail
        // out of the processor: 1000 samples in blocks of 512 give 512, 488, then 0.
        const int real = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, numSamples - processed);
        block.clear();
        if (real > 0)
        {
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, real));
            if (onInputBlock)
                onInputBlock (block, real);
        }

        const auto start = juce::Time::getHighResolutionTicks();
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }
        ticks += juce::Time::getHighResolutionTicks() - start;
        // Events the processor left in the buffer would otherwise go back in as input to the next
        // block.
        midi.clear();

        if (latency < 0)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                held.copyFrom (ch, blockIndex * blockSize, block, ch, 0, blockSize);
            if (blockIndex + 1 == blocksBeforeLatencyIsKnown)
            {
                latency = std::max (0, processor.getLatencySamples());
                emit (held, 0, 0, held.getNumSamples());
            }
        }
        else
        {
            emit (block, 0, processed, blockSize);
        }
        processed += blockSize;

        if (onProgress)
            onProgress (juce::jmin (1.0, (double) processed / (double) std::max<juce::int64> (1, numSamples)));
    }

    processor.releaseResources();
    source.releaseResources();

    result.latencySamples = (int) latency;
    result.processingSeconds = juce::Time::highResolutionTicksToSeconds (ticks);
    return outcome;
}
} // namespace plumora::render
