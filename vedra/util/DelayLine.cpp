/*
 * Delays audio in one ring of slots per channel, interpolating between two neighbouring slots for
 * fractional delays. Positions move down one slot per sample, so older samples lie at higher
 * indices and a read adds the delay to its position. setDelay derives the whole part, the fraction
 * and the all-pass coefficient shared by the channels, while positions and all-pass state are held
 * per channel. The per-sample and block calls work on this same state, and blocks take a shorter
 * path when the output needs no more than the present and previous input. prepare must run before
 * samples go through, since it creates the channels.
 */
#include "vedra/util/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vedra
{
// The line has two slots more than the requested maximum and at least four: a maximum of 10 gives
// 12 slots, and setDelay then accepts up to 11. setDelay needs size, and its call here makes alpha
// match a delay of zero.
template <typename SampleType, typename Interpolation>
DelayLine<SampleType, Interpolation>::DelayLine (int maximumDelayInSamples)
    : size (juce::jmax (4, maximumDelayInSamples + 2))
{
    jassert (maximumDelayInSamples >= 0);
    setDelay (0);
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::prepare (double newSampleRate, int numChannels)
{
    jassert (numChannels > 0);
    sampleRate = newSampleRate;
    // Old contents are neither kept nor cleared by this call; reset below clears them. The delay
    // itself survives, because neither method touches it.
    buffer.setSize (numChannels, size, false, false, true);
    const auto n = static_cast<size_t> (numChannels);
    writePos.resize (n);
    readPos.resize (n);
    thiranState.resize (n);
    reset();
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::reset() noexcept
{
    // Both positions start at the same slot; the shortcuts in processChannel depend on the two
    // being equal.
    std::fill (writePos.begin(), writePos.end(), 0);
    std::fill (readPos.begin(), readPos.end(), 0);
    std::fill (thiranState.begin(), thiranState.end(), SampleType (0));
    buffer.clear();
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::setDelay (SampleType newDelayInSamples) noexcept
{
    // At the upper limit the linear read has a fraction of zero, so its second slot, which wraps
    // round to the read position itself, carries no weight.
    delay = juce::jlimit (SampleType (0), static_cast<SampleType> (size - 1), newDelayInSamples);
    delayInt = static_cast<int> (std::floor (delay));
    delayFrac = delay - static_cast<SampleType> (delayInt);

    if constexpr (std::is_same_v<Interpolation, Thiran>)
    {
        // A first-order Thiran all-pass is well behaved only for delays near or above one sample,
        // so a small fraction borrows a whole sample from the integer part where there is one.
        if (delayFrac < SampleType (0.618) && delayInt >= 1)
        {
            // A delay of 2.25 becomes one whole sample and a fraction of 1.25, so alpha is -0.25 /
            // 2.25, about -0.11. Delays from 1 up thus get a fraction from 0.618 to below 1.618,
            // which keeps alpha within about 0.236 of zero.
            delayFrac += SampleType (1);
            --delayInt;
        }

        // For a delay of zero alpha is 1, which would put the recursion's pole on the unit circle;
        // the readers test for a zero fraction and return the sample directly instead.
        alpha = (SampleType (1) - delayFrac) / (SampleType (1) + delayFrac);
    }
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::pushSample (int channel, SampleType sample, int writeOffset, bool advance) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, buffer.getNumChannels()));
    auto& pos = writePos[static_cast<size_t> (channel)];
    const auto index = writeOffset > 0 ? (pos + writeOffset) % size : pos;
    buffer.setSample (channel, index, sample);

    // Adding size - 1 rather than subtracting 1 keeps the dividend from going negative, for which
    // % would give a negative index.
    if (advance)
        pos = (pos + size - 1) % size;
}

template <typename SampleType, typename Interpolation>
SampleType DelayLine<SampleType, Interpolation>::popSample (int channel, SampleType delayInSamples, bool advance) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, buffer.getNumChannels()));

    // A delay passed here is stored by setDelay, so it also applies to the other channels and to
    // later calls.
    if (delayInSamples >= 0)
        setDelay (delayInSamples);

    const auto c = static_cast<size_t> (channel);
    auto index1 = readPos[c] + delayInt;
    auto index2 = index1 + 1;

    if (index2 >= size)
    {
        index1 %= size;
        index2 %= size;
    }

    const auto* data = buffer.getReadPointer (channel);
    SampleType out;

    if constexpr (std::is_same_v<Interpolation, Thiran>)
    {
        auto& v = thiranState[c];
        // index1 holds the newer sample and index2 the one before it; v is this channel's previous
        // output, which makes the all-pass recursive.
        out = delayFrac == SampleType (0) ? data[index1] : data[index2] + alpha * (data[index1] - v);
        v = out;
    }
    else
    {
        out = data[index1] + delayFrac * (data[index2] - data[index1]);
    }

    if (advance)
        readPos[c] = (readPos[c] + size - 1) % size;

    return out;
}

template <typename SampleType, typename Interpolation>
bool DelayLine<SampleType, Interpolation>::readsOnlyAdjacentSamples (int channel) const noexcept
{
    const auto c = static_cast<size_t> (channel);
    // For Thiran this also covers some delays above one sample: 1.3 is held as a whole part of 0
    // and a fraction of 1.3.
    return delayInt == 0 && delayFrac != SampleType (0) && readPos[c] == writePos[c];
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::storeInLine (int channel, const SampleType* input, size_t n) noexcept
{
    // Only the last slots written need to reach the line.
    const auto c = static_cast<size_t> (channel);
    const auto slots = static_cast<size_t> (size);
    const auto write = static_cast<size_t> (writePos[c]);
    auto* data = buffer.getWritePointer (channel);

    // With 4 slots, a write position of 1 and n = 10, inputs 6 to 9 go to slots 3, 2, 1 and 0.
    // Taking i modulo slots first keeps the unsigned subtraction from wrapping below zero.
    for (auto i = n - juce::jmin (n, slots); i < n; ++i)
        data[(write + slots - i % slots) % slots] = input[i];

    // The read position takes the same value, so callers must have found the two positions equal
    // beforehand.
    writePos[c] = readPos[c] = static_cast<int> ((write + slots - n % slots) % slots);
}

template <typename SampleType, typename Interpolation>
template <size_t numChannels>
void DelayLine<SampleType, Interpolation>::processAdjacent (int firstChannel, const SampleType* const* inputs,
                                                            SampleType* const* outputs, size_t n) noexcept
{
    // Each output needs only the present input and the one before, so the samples need not go
    // through the line in the loop; the channels share it so that their recursions overlap.
    SampleType previous[numChannels], v[numChannels];

    for (size_t c = 0; c < numChannels; ++c)
    {
        const auto channel = firstChannel + static_cast<int> (c);
        // The newest stored sample sits one slot above the write position. It is fetched before
        // storeInLine, which moves that position and may overwrite the slot.
        const auto last = writePos[static_cast<size_t> (channel)] + 1;
        previous[c] = buffer.getSample (channel, last == size ? 0 : last);
        v[c] = thiranState[static_cast<size_t> (channel)];
        storeInLine (channel, inputs[c], n); // before the outputs overwrite the inputs in place
    }

    const auto frac = delayFrac;
    const auto a = alpha;

    for (size_t i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto x = inputs[c][i];

            if constexpr (std::is_same_v<Interpolation, Thiran>)
            {
                v[c] = previous[c] + a * (x - v[c]);
                outputs[c][i] = v[c];
            }
            else
            {
                outputs[c][i] = x + frac * (previous[c] - x);
            }

            previous[c] = x;
        }
    }

    // Writing v back lets the next block carry on the recursion, whichever path it takes; for
    // Linear the values are unchanged.
    for (size_t c = 0; c < numChannels; ++c)
        thiranState[static_cast<size_t> (firstChannel) + c] = v[c];
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::processChannel (int channel, const SampleType* input, SampleType* output, size_t n) noexcept
{
    // The positions move down by one slot per sample and wrap by comparison: the modulo of the
    // per-sample calls costs more than the rest of the work.
    const auto c = static_cast<size_t> (channel);
    auto* data = buffer.getWritePointer (channel);
    auto write = writePos[c], read = readPos[c];

    if (delayInt == 0 && delayFrac == SampleType (0) && read == write)
    {
        // No delay: every sample is read back where it was just written, so the output is the input.
        if constexpr (std::is_same_v<Interpolation, Thiran>)
            thiranState[c] = input[n - 1];
        // The line is filled even though nothing is read from it, so that a later, longer delay
        // finds the history.
        storeInLine (channel, input, n);
        if (output != input)
            std::copy (input, input + n, output);
        return;
    }

    if (readsOnlyAdjacentSamples (channel))
    {
        processAdjacent<1> (channel, &input, &output, n);
        return;
    }

    auto v = thiranState[c];
    const auto d = delayInt;
    const auto frac = delayFrac;
    const auto a = alpha;

    for (size_t i = 0; i < n; ++i)
    {
        // Writing comes before reading, so with equal positions a delay below one sample can reach
        // the present input. input[i] is also consumed before output[i] is set, which permits
        // processing in place.
        data[write] = input[i];
        write = write == 0 ? size - 1 : write - 1;

        // read and d are both at most size - 1, so index1 is at most 2 * size - 2 and one
        // subtraction brings it into range.
        auto index1 = read + d;
        if (index1 >= size)
            index1 -= size;
        auto index2 = index1 + 1;
        if (index2 >= size)
            index2 -= size;

        if constexpr (std::is_same_v<Interpolation, Thiran>)
        {
            v = frac == SampleType (0) ? data[index1] : data[index2] + a * (data[index1] - v);
            output[i] = v;
        }
        else
        {
            output[i] = data[index1] + frac * (data[index2] - data[index1]);
        }

        read = read == 0 ? size - 1 : read - 1;
    }

    writePos[c] = write;
    readPos[c] = read;
    thiranState[c] = v;
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    process (juce::dsp::AudioBlock<const SampleType> (block), block);
}

template <typename SampleType, typename Interpolation>
void DelayLine<SampleType, Interpolation>::process (const juce::dsp::AudioBlock<const SampleType>& input,
                                                    const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    jassert (output.getNumSamples() >= input.getNumSamples());
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    // An empty block gives zero channels, because processChannel may read input[n - 1] and so
    // needs at least one sample.
    const auto numChannels = numSamples == 0 ? 0
                                             : juce::jmin (juce::jmin (input.getNumChannels(), output.getNumChannels()),
                                                           static_cast<size_t> (buffer.getNumChannels()));

    for (size_t ch = 0; ch < numChannels;)
    {
        const auto channel = static_cast<int> (ch);

        // The delay is common to the channels, so the two tests can differ only through the
        // positions. With three such channels, 0 and 1 go as a pair and 2 goes alone.
        if (ch + 1 < numChannels && readsOnlyAdjacentSamples (channel) && readsOnlyAdjacentSamples (channel + 1))
        {
            const SampleType* inputs[] = { input.getChannelPointer (ch), input.getChannelPointer (ch + 1) };
            SampleType* outputs[] = { output.getChannelPointer (ch), output.getChannelPointer (ch + 1) };
            processAdjacent<2> (channel, inputs, outputs, numSamples);
            ch += 2;
        }
        else
        {
            processChannel (channel, input.getChannelPointer (ch), output.getChannelPointer (ch), numSamples);
            ++ch;
        }
    }
}

// The member definitions live in this source file, so another sample type or interpolation needs
// its own instantiation here to link.
template class DelayLine<float, Linear>;
template class DelayLine<float, Thiran>;
} // namespace vedra
