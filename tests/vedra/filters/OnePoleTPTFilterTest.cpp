/*
 * Holds the one-pole filter to exact equality with juce::dsp::FirstOrderTPTFilter. Each case gives
 * one JUCE filter and two filters of our own the same settings and start state; one of ours then
 * runs in place through processPair, the other through processSample. The comparison loop advances
 * the reference and the per-sample filter together, so it has to visit each channel's samples in
 * time order.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "vedra/filters/OnePoleTPTFilter.h"

namespace
{
using Type = vedra::OnePoleTPTFilter::Type;

juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::AudioBuffer<float> x (channels, length);
    juce::Random random (11);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            x.setSample (ch, i, random.nextFloat() * 2 - 1);
    return x;
}
} // namespace

// JUCE's filter is the reference for the design and the arithmetic: both paths, every type, mono and stereo,
// from a non-zero reset, must give the same floats.
TEST (OnePoleTPTFilter, MatchesJucesFilterBitForBit)
{
    struct Case { Type type; double rate; float cutoffHz; int channels; };
    const Case cases[] = { { Type::lowpass, 88200.0, 100.0f, 2 }, { Type::highpass, 48000.0, 1000.0f, 2 },
                           { Type::allpass, 192000.0, 5000.0f, 2 }, { Type::lowpass, 22050.0, 11000.0f, 1 } };
    constexpr int length = 1001;
    for (const auto& c : cases)
    {
        juce::dsp::FirstOrderTPTFilter<float> reference;
        reference.setType (c.type);
        reference.prepare ({ c.rate, static_cast<juce::uint32> (length), static_cast<juce::uint32> (c.channels) });
        reference.setCutoffFrequency (c.cutoffHz);
        // Comes after prepare, because JUCE's prepare resets the states to zero and would wipe the
        // 0.5.
        reference.reset (0.5f);
        vedra::OnePoleTPTFilter ours, oursBySample;
        for (auto* filter : { &ours, &oursBySample })
        {
            filter->setType (c.type);
            filter->prepare (c.rate, c.channels);
            filter->setCutoffFrequency (c.cutoffHz);
            filter->reset (0.5f);
        }

        const auto input = noise (c.channels, length);
        // A copy, since processPair overwrites its channels while the loop below still needs the
        // input. In the mono case both pointers handed to processPair are channel 0.
        juce::AudioBuffer<float> output (input);
        // Two pieces, so that the states carry over between calls.
        for (const auto& [start, n] : { std::pair { 0, 333 }, std::pair { 333, length - 333 } })
            ours.processPair (output.getWritePointer (0, start), output.getWritePointer (c.channels - 1, start), n);

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
            {
                // Called once per sample and kept: a second call would move the reference's state
                // on and spoil both comparisons.
                const float expected = reference.processSample (ch, input.getSample (ch, i));
                ASSERT_EQ (output.getSample (ch, i), expected) << "type " << static_cast<int> (c.type) << ", processPair, channel " << ch << ", sample " << i;
                ASSERT_EQ (oursBySample.processSample (ch, input.getSample (ch, i)), expected)
                    << "type " << static_cast<int> (c.type) << ", processSample, channel " << ch << ", sample " << i;
            }
    }
}
