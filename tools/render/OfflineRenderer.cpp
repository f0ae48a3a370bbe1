/*
 * Pulls the source through the processor block by block, storing everything that comes out, then
 * copies out the part that lines up with the input. The latency is read again on each pass of the
 * loop, because a parameter change can alter it while the stream runs. The callbacks see each
 * input block before processing and the fraction done after it.
 */
#include "OfflineRenderer.h"
#include "RenderOptions.h"
#include <limits>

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
    // The length is narrowed to int below, so room is kept for padding beyond the last input
    // sample.
    if (numSamples > std::numeric_limits<int>::max() - 2 * (juce::int64) RenderOptions::maxBlockSize)
        return juce::Result::fail ("the input is too long");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    source.prepareToPlay (blockSize, sampleRate);
    source.setNextReadPosition (0);

    // Changes land in the processor's queue and take effect at the start of the first block.
    for (const auto& assignment : assignments)
        assignment.apply();

    // The processed stream is kept whole: the latency that applies is the one reported once the
    // changes above have taken effect, which may be a block or two after the start.
    const int total = (int) numSamples;
    juce::AudioBuffer<float> stream (numChannels, total + std::max (0, processor.getLatencySamples()) + blockSize);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 ticks = 0;
    int processed = 0;

    // With 1000 samples, blocks of 512 and a latency of 100, this runs three times: 512 real
    // samples, then 488, then a silent block that pushes the delayed tail out.
    while (processed < total + std::max (0, processor.getLatencySamples()))
    {
        const int real = juce::jlimit (0, blockSize, total - processed);
        // Whatever the source does not fill must be silence, not the previous block's output.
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
        // MIDI the processor emitted would otherwise be fed back to it as input.
        midi.clear();

        // The first allocation used the latency known before processing; if it grows, the stream
        // is enlarged with its contents kept.
        if (stream.getNumSamples() < processed + blockSize)
            stream.setSize (numChannels, processed + blockSize + total / 8, true, true);
        for (int ch = 0; ch < numChannels; ++ch)
            stream.copyFrom (ch, processed, block, ch, 0, blockSize);
        processed += blockSize;

        if (onProgress)
            onProgress (juce::jmin (1.0, (double) processed / std::max (1, total)));
    }

    processor.releaseResources();
    source.releaseResources();

    result.latencySamples = std::max (0, processor.getLatencySamples());
    result.processingSeconds = juce::Time::highResolutionTicksToSeconds (ticks);
    result.output.setSize (numChannels, total);
    // Skipping the latency pairs output sample 0 with input sample 0: with a latency of 100, it
    // comes from stream sample 100.
    for (int ch = 0; ch < numChannels; ++ch)
        result.output.copyFrom (ch, 0, stream, ch, result.latencySamples, total);
    return juce::Result::ok();
}
} // namespace plumora::render
