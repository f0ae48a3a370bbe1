/*
 * Widens a stereo image by turning left and right into sum and difference, shaping the difference
 * with a tilt, a gain and a bell, and decoding back in place. setWidth stores the amount and
 * updateProcessing turns it into filter settings. process cuts the block into pieces that fit the
 * scratch buffer and hands them to processChunk, so prepare has to size that buffer first.
 */
#include "plugin/dsp/SPLBigEmulation.h"

#include <cmath>

#include "vedra/util/VectorOps.h"

SPLBigEmulation::SPLBigEmulation()
{
    tiltFilter.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    dipFilter.setType (vedra::TPTFilterSVFPlus<float>::bell);
    sideGain.setCurrentAndTargetValue (1.0f);
    updateProcessing();
}

void SPLBigEmulation::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    tiltFilter.prepare (1, sampleRate);
    dipFilter.prepare (1, sampleRate);
    sideGain.reset (sampleRate, rampSeconds, 1);
    // At least one sample, because process uses this length as its loop step and a zero step would
    // not advance.
    scratch.setSize (2, static_cast<int> (juce::jmax (1u, processSpec.maximumBlockSize)), false, false, true);
    // The settings come before the reset so that the glides snap to the new targets instead of the
    // old ones.
    updateProcessing();
    reset();
}

void SPLBigEmulation::reset()
{
    tiltFilter.reset();
    dipFilter.reset();
    sideGain.reset (sampleRate, rampSeconds, 1);
    scratch.clear();
}

void SPLBigEmulation::setWidth (float amount) noexcept
{
    width = juce::jlimit (0.0f, 1.0f, amount);
    tiltFilter.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    sideGain.setTargetValue (juce::Decibels::decibelsToGain (-7.5f * width, -100.0f));
    updateProcessing();
}

float SPLBigEmulation::tiltFrequencyHz (float p, float q) noexcept
{
    // A curve through 166 - 146.75 p^1.1528 at q = 1 and 2334 - 2078.25 p at q = 0; the constants are
    // written as the tuning sums they came from so that they round the same way in single precision.
    const auto h = 166.0f - 146.75f * std::pow (p, 1.1528226f);
    const auto a = (-220.0f * p + 420.0f) - 166.0f;
    const auto l = (-2078.25f * p + 2500.0f) - 166.0f;
    const auto m = -l;
    const auto o = std::log ((a - l) / m);
    // At q = 0.5 the power gives back (a - l) / m, so the result is h + a: p = 0.5 gives about 100
    // + 144 = 244 Hz.
    const auto r = std::pow (q, o / -0.693147182f);
    return h + l + m * r;
}

void SPLBigEmulation::updateProcessing() noexcept
{
    const auto tiltGain = juce::Decibels::decibelsToGain (15.1f * width, -100.0f);
    const auto tiltHz = tiltFrequencyHz (curveP, curveQ);

    tiltFilter.setCutoffFrequency (tiltHz);
    tiltFilter.setQ (0.1f * curveP * (1.0f - curveQ) + 0.452548325f);
    tiltFilter.setGain (tiltGain);

    dipFilter.setQ (0.79903066f);
    dipFilter.setCutoffFrequency (tiltHz * 144.0f / 275.0f);
    // With both curve controls at 0.5, full width gives -5.7 * 0.25 = -1.425 dB.
    dipFilter.setGain (juce::Decibels::decibelsToGain (-5.7f * width * curveP * (1.0f - curveQ), -100.0f));
}

void SPLBigEmulation::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (block.getNumChannels() != 2)
        return;

    const auto capacity = static_cast<size_t> (scratch.getNumSamples());
    for (size_t start = 0; start < block.getNumSamples(); start += capacity)
        processChunk (block.getChannelPointer (0) + start, block.getChannelPointer (1) + start,
                      std::min (capacity, block.getNumSamples() - start));
}

void SPLBigEmulation::processChunk (float* left, float* right, size_t numSamples) noexcept
{
    const auto n = static_cast<int> (numSamples);
    auto* mid = scratch.getWritePointer (0);
    auto* side = scratch.getWritePointer (1);
    vedra::VectorOps::add (mid, left, right, n);
    vedra::VectorOps::subtract (side, left, right, n);

    float* sideChannel[] = { side };
    const juce::dsp::AudioBlock<float> sideBlock (sideChannel, 1, numSamples);
    // While the gain ramps it needs a pass of its own between the filters; once settled, the
    // cascade takes it as one constant in the same place.
    if (sideGain.isSmoothing())
    {
        tiltFilter.process (sideBlock);
        sideGain.applyGain (sideBlock);
        dipFilter.process (sideBlock);
    }
    else
    {
        vedra::TPTFilterSVFPlus<float>::processCascade (tiltFilter, sideGain.getTargetValue(), dipFilter, sideBlock);
    }

    vedra::VectorOps::add (left, mid, side, n);
    // The encode did not halve, so mid + side is twice the left sample and the 0.5 belongs here.
    vedra::VectorOps::scale (left, 0.5f, n);
    vedra::VectorOps::subtract (right, mid, side, n);
    vedra::VectorOps::scale (right, 0.5f, n);
}
