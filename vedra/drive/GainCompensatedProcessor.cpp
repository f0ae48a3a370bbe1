/*
 * Drives a non-linear model and undoes the loudness change with a make-up gain measured
 * beforehand. prepare makes sure a curve exists for the rate, taking it from this object, the
 * process-wide cache or a fresh noise sweep, and hands it to the smoother. process then runs gain,
 * model and make-up on each piece of the block. The smoother links the outer two steps, since
 * applyGain leaves behind the make-up that applyCompensation uses.
 */
#include "vedra/drive/GainCompensatedProcessor.h"
#include "vedra/drive/CompensationCurveCache.h"

#include <algorithm>
#include <cmath>

namespace vedra
{
namespace
{
// A fixed seed makes every calibration, and so every render, reproducible.
constexpr juce::int64 noiseSeed = 0x5eed1770;

float decibelsToGainFloored (float decibels) noexcept
{
    // Gives true silence from -100 dB down, where the formula would still return 0.00001.
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}
} // namespace

void GainCompensatedProcessor::setDriveParameter (float newDrive) noexcept
{
    smoother.setTargetValue (newDrive);
}

void GainCompensatedProcessor::prepare (double sampleRate, int newMaximumBlockSize, int numChannels)
{
    // Must come first: the loop below can only select a curve that calibrate has already stored.
    calibrate (sampleRate);
    if (! juce::approximatelyEqual (sampleRate, preparedSampleRate))
    {
        for (const auto& stored : storedCurves)
            if (juce::approximatelyEqual (stored.sampleRate, sampleRate))
                smoother.getCurve() = stored.curve;
        preparedSampleRate = sampleRate;
    }

    // At least 1, because process reads 0 as not prepared and advances by this amount.
    preparedBlockSize = juce::jmax (1, newMaximumBlockSize);
    smoother.prepare (sampleRate, preparedBlockSize, numChannels);
}

void GainCompensatedProcessor::reset() noexcept
{
    smoother.reset();
}

void GainCompensatedProcessor::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (preparedBlockSize == 0)
        return; // not prepared: pass through

    // The make-up buffer holds one prepared block; longer blocks go through in pieces.
    const auto total = block.getNumSamples();
    const auto piece = static_cast<size_t> (preparedBlockSize);
    for (size_t start = 0; start < total; start += piece)
    {
        // With 512 prepared, a block of 1200 runs as 512, 512 and 176. All three stages finish one
        // piece before the next, because the following applyGain replaces the make-up of this one.
        auto sub = block.getSubBlock (start, juce::jmin (piece, total - start));
        applyGain (sub);
        processRegular (sub);
        applyCompensation (sub);
    }
}

bool GainCompensatedProcessor::isCalibratedFor (double sampleRate) const noexcept
{
    return std::any_of (storedCurves.begin(), storedCurves.end(),
                        [sampleRate] (const StoredCurve& s) { return juce::approximatelyEqual (s.sampleRate, sampleRate); });
}

void GainCompensatedProcessor::calibrate (double sampleRate)
{
    if (sampleRate <= 0.0 || isCalibratedFor (sampleRate))
        return;

    const int identity = getCalibrationIdentity();
    CompensationCurve curve;
    // A negative identity skips the cache both here and when storing. A cache hit leaves
    // numCalibrationsRun unchanged, as no sweep took place.
    if (identity < 0 || ! CompensationCurveCache::find (identity, sampleRate, curve))
    {
        curve = measureCurve (sampleRate);
        ++numCalibrationsRun;
        if (identity >= 0)
            CompensationCurveCache::store (identity, sampleRate, curve);
    }
    storedCurves.push_back ({ sampleRate, curve });
}

CompensationCurve GainCompensatedProcessor::measureCurve (double sampleRate)
{
    // Half a second of noise, 22050 samples at 44.1 kHz, processed as a single block.
    const int n = juce::jmax (1, static_cast<int> (std::lrint (0.5 * sampleRate)));
    prepareForCompensationCalculus (sampleRate, n);
    noise.setSize (1, n);
    work.setSize (drivesPerRun, n);

    juce::Random random (noiseSeed);
    auto* noiseSamples = noise.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        noiseSamples[i] = juce::jmin (0.9999999f, random.nextFloat()) * 2.0f - 1.0f;

    meter.prepare (sampleRate, n, 1);
    juce::dsp::AudioBlock<float> noiseBlock (noise), workBlock (work);
    meter.process (noiseBlock);
    // Brings the noise to the target before any drive: a reading of -5 against -12 gives -7 dB, a
    // factor of about 0.447.
    noiseBlock.multiplyBy (decibelsToGainFloored (calibration.targetLufs - meter.getMaximumMomentaryLoudness()));

    // Whole steps from the start keep the sweep points exact however many there are; a step that does
    // not advance measures the first drive only.
    const auto driveAt = [this] (int step) { return calibration.minimumDrive + static_cast<float> (step) * calibration.driveStep; };
    // A range of 0 to 1 in steps of 1 counts two drives, both ends included. A minimum above the
    // maximum counts none, and the empty curve then reads 1.
    int numSteps = 0;
    while (! (driveAt (numSteps) > calibration.maximumDrive) && (numSteps == 0 || calibration.driveStep > 0.0f))
        ++numSteps;

    // The model's channels are independent, so each run measures one drive per channel.
    CompensationCurve curve;
    for (int first = 0; first < numSteps; first += drivesPerRun)
    {
        // An odd number of drives leaves one for the last run: five are measured as 2, 2 and 1.
        const int count = juce::jmin (drivesPerRun, numSteps - first);
        float gains[drivesPerRun] {};
        for (int c = 0; c < count; ++c)
        {
            const float v = driveAt (first + c);
            gains[c] = calibration.driveInDecibels ? decibelsToGainFloored (v) : v;
            // The model works in place, so every drive needs a fresh copy of the levelled noise.
            work.copyFrom (c, 0, noise, 0, 0, n);
            applyGainCalculus (gains[c], workBlock.getSingleChannelBlock (static_cast<size_t> (c)));
        }

        // Without this, the tail of the previous pair of drives would leak into the next
        // measurement.
        resetForCompensationCalculus();
        processForCompensationCalculus (workBlock.getSubsetChannelBlock (0, static_cast<size_t> (count)));
        for (int c = 0; c < count; ++c)
        {
            meter.reset();
            meter.process (workBlock.getSingleChannelBlock (static_cast<size_t> (c)));
            // The undriven noise sits at the target, so the difference is what the drive added: a
            // result of -6 against -12 stores about 0.501.
            curve.addPoint (gains[c], decibelsToGainFloored (calibration.targetLufs - meter.getMaximumMomentaryLoudness()));
        }
    }
    return curve;
}

void GainCompensatedProcessor::applyGainCalculus (float gain, const juce::dsp::AudioBlock<float>& block) noexcept
{
    block.multiplyBy (gain);
}

void GainCompensatedProcessor::applyGain (const juce::dsp::AudioBlock<float>& block) noexcept
{
    smoother.applyGain (block);
}

void GainCompensatedProcessor::applyCompensation (const juce::dsp::AudioBlock<float>& block) noexcept
{
    smoother.applyCompensation (block);
}
} // namespace vedra
