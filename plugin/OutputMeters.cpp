/*
 * Gathers block measurements into readings and passes them from the audio thread to the editor.
 * process widens the pending extremes until enough samples are covered, then publish queues them
 * and refreshes the loudness values. Each ring index is stored by one side only, publish or pop,
 * which is why no lock is needed.
 */
#include "OutputMeters.h"

void OutputMeters::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // At 48 kHz this is 480 samples: blocks of 128 publish after the fourth, at 512.
    stretchSamples = juce::jmax (1, juce::roundToInt (sampleRate * 0.01));
    loudness.prepare (sampleRate, numChannels);
    pending = {};
    pendingSamples = 0;
}

void OutputMeters::process (const juce::AudioBuffer<float>& output, int numChannels, float limiterGain, float outputStageGain,
                            float truePeak) noexcept
{
    // Taken before the early return, so even an empty block honours the request, and exchange
    // makes it act once.
    if (resetRequest.exchange (false))
        loudness.reset();
    const int n = output.getNumSamples();
    const int channels = juce::jmin (numChannels, output.getNumChannels());
    if (n == 0 || channels <= 0)
        return;

    loudness.process (output.getArrayOfReadPointers(), channels, n);
    float samplePeak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        samplePeak = juce::jmax (samplePeak, output.getMagnitude (ch, 0, n));

    pending.limiterGain = juce::jmin (pending.limiterGain, limiterGain);
    pending.outputStageGain = juce::jmin (pending.outputStageGain, outputStageGain);
    // The detection's estimate can fall a little under the samples it has been drawn through.
    pending.truePeak = juce::jmax (pending.truePeak, truePeak, samplePeak);
    pending.samplePeak = juce::jmax (pending.samplePeak, samplePeak);
    pendingSamples += n;
    if (pendingSamples >= stretchSamples)
        publish();
}

void OutputMeters::publish() noexcept
{
    // Blocks are not split, so the real length is stored, such as 512 / 48000 = 10.7 ms.
    pending.seconds = static_cast<float> (pendingSamples / sampleRate);
    const int write = writeIndex.load (std::memory_order_relaxed);
    const int next = (write + 1) % capacity;
    // Equal indices mean empty, so one slot stays unused and the ring holds 511 readings.
    if (next != readIndex.load (std::memory_order_acquire)) // full: the reading is dropped (no editor)
    {
        ring[static_cast<size_t> (write)] = pending;
        writeIndex.store (next, std::memory_order_release);
    }
    // Gains return to 1 and peaks to 0, the neutral starts for the minimum and maximum.
    pending = {};
    pendingSamples = 0;

    momentary.store (loudness.getMomentaryLoudness(), std::memory_order_relaxed);
    shortTerm.store (loudness.getShortTermLoudness(), std::memory_order_relaxed);
    integrated.store (loudness.getIntegratedLoudness(), std::memory_order_relaxed);
    range.store (loudness.getLoudnessRange(), std::memory_order_relaxed);
}

int OutputMeters::pop (Reading* dest, int maxReadings) noexcept
{
    int read = readIndex.load (std::memory_order_relaxed);
    const int write = writeIndex.load (std::memory_order_acquire);
    int n = 0;
    for (; n < maxReadings && read != write; ++n)
    {
        dest[n] = ring[static_cast<size_t> (read)];
        read = (read + 1) % capacity;
    }
    // Released only after the copies, so the writer cannot reuse a slot still being read.
    readIndex.store (read, std::memory_order_release);
    return n;
}
