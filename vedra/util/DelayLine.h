#pragma once

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace vedra
{
/** Interpolation of a DelayLine: straight-line between the two neighbouring samples. */
struct Linear {};
/** Interpolation of a DelayLine: first-order Thiran all-pass, flat in magnitude, for a constant delay. */
struct Thiran {};

/** A multichannel circular delay with a fractional delay in samples. Its size is fixed at construction
    (max (4, maximumDelayInSamples + 2) slots); prepare only allocates the channels.
    Audio thread only; pushSample, popSample and process never allocate. */
template <typename SampleType, typename Interpolation>
class DelayLine
{
public:
    explicit DelayLine (int maximumDelayInSamples = 0);

    /** Allocates numChannels lines and clears them. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the stored samples, the positions and the interpolator state. */
    void reset() noexcept;

    /** Delay in samples, clamped to [0, getMaximumDelayInSamples()]. */
    void setDelay (SampleType newDelayInSamples) noexcept;
    SampleType getDelay() const noexcept { return delay; }

    /** The largest delay setDelay accepts. */
    int getMaximumDelayInSamples() const noexcept { return size - 1; }

    /** Writes a sample into the channel's line, writeOffset samples ahead of the write position when it
        is positive; advance moves the write position on by one sample. */
    void pushSample (int channel, SampleType sample, int writeOffset = -1, bool advance = true) noexcept;

    /** Reads the channel's line at the delay (a negative delayInSamples keeps the present delay);
        advance moves the read position on by one sample. */
    SampleType popSample (int channel, SampleType delayInSamples = -1, bool advance = true) noexcept;

    /** Replaces every sample of the block by its delayed value (push, then pop), channel by channel,
        for as many channels as were prepared. */
    void process (const juce::dsp::AudioBlock<SampleType>& block) noexcept;

    /** The same as process on a copy of input, written into output (of at least input's length; the
        channels processed are those of both blocks that were prepared). */
    void process (const juce::dsp::AudioBlock<const SampleType>& input, const juce::dsp::AudioBlock<SampleType>& output) noexcept;

    /** Integer part and fraction of the delay as the interpolator uses them (Thiran moves one sample
        of the integer part into the fraction when the fraction is below 0.618). */
    int getDelayIntegerPart() const noexcept { return delayInt; }
    SampleType getDelayFraction() const noexcept { return delayFrac; }

private:
    /** n push-and-pop steps of one channel (n > 0), exactly as pushSample and popSample do them one by one. */
    void processChannel (int channel, const SampleType* input, SampleType* output, size_t n) noexcept;

    /** True when the channel's output needs only its present and previous input: no whole-sample
        delay, a fraction, and the read position where the next sample is written. */
    bool readsOnlyAdjacentSamples (int channel) const noexcept;

    /** The steps of processChannel for numChannels (1 or 2) channels from firstChannel on, all of which
        read only adjacent samples, in one loop. */
    template <size_t numChannels>
    void processAdjacent (int firstChannel, const SampleType* const* inputs, SampleType* const* outputs, size_t n) noexcept;

    /** Leaves the line and its positions as n pushes of input (n > 0) would. */
    void storeInLine (int channel, const SampleType* input, size_t n) noexcept;

    juce::AudioBuffer<SampleType> buffer;
    std::vector<int> writePos, readPos;
    std::vector<SampleType> thiranState;
    double sampleRate = 44100.0;
    int size = 4;
    SampleType delay = 0, delayFrac = 0, alpha = 0;
    int delayInt = 0;
};
} // namespace vedra
