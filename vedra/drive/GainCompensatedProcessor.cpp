/*
 * Holds the loudness of a driven non-linearity steady: noise runs measure, for one sample rate at
 * a time, the gain that undoes the loudness change of each drive, and playback multiplies by it.
 * calibrate fills a fixed table of curves, from the process-wide cache when it can; prepare, or
 * process later if the curve was not ready, copies the matching one into the smoother. Audio then
 * passes through drive, model and make-up in that order. An atomic count publishes table entries,
 * so calibration can run beside audio.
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
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}
} // namespace

void GainCompensatedProcessor::setDriveParameter (float newDrive) noexcept
{
    smoother.setTargetValue (newDrive);
}

void GainCompensatedProcessor::prepare (double sampleRate, int newMaximumBlockSize, int numChannels)
{
    if (calibratesWhenPreparing)
        calibrate (sampleRate);
    if (! juce::approximatelyEqual (sampleRate, preparedSampleRate))
    {
        // Zero means nothing is pending. Without a stored curve the old one stays installed, and
        // process tries this rate again at each call.
        pendingCurveRate = selectCurve (sampleRate) ? 0.0 : sampleRate;
        preparedSampleRate = sampleRate;
    }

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

    if (pendingCurveRate > 0.0 && selectCurve (pendingCurveRate))
        pendingCurveRate = 0.0;

    // The make-up buffer holds one prepared block; longer blocks go through in pieces.
    const auto total = block.getNumSamples();
    const auto piece = static_cast<size_t> (preparedBlockSize);
    // With 512 prepared, 1100 samples go through as 512, 512 and 76. The make-up that applyGain
    // records for a piece must be used before the next piece overwrites it.
    for (size_t start = 0; start < total; start += piece)
    {
        auto sub = block.getSubBlock (start, juce::jmin (piece, total - start));
        applyGain (sub);
        processRegular (sub);
        applyCompensation (sub);
    }
}

// Scans only entries already counted; these are not rewritten afterwards, so the returned pointer
// stays valid while calibrate adds others. The acquire load pairs with the release store there.
const CompensationCurve* GainCompensatedProcessor::findStoredCurve (double sampleRate) const noexcept
{
    const int n = numStoredCurves.load (std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (juce::approximatelyEqual (storedCurves[(size_t) i].sampleRate, sampleRate))
            return &storedCurves[(size_t) i].curve;
    return nullptr;
}

bool GainCompensatedProcessor::selectCurve (double sampleRate) noexcept
{
    const auto* stored = findStoredCurve (sampleRate);
    if (stored == nullptr)
        return false;
    smoother.getCurve().copyFrom (*stored); // curves of one sweep have as many points: no allocation
    return true;
}

bool GainCompensatedProcessor::isCalibratedFor (double sampleRate) const noexcept
{
    return findStoredCurve (sampleRate) != nullptr;
}

void GainCompensatedProcessor::calibrate (double sampleRate, const std::atomic<bool>* cancel)
{
    const int n = numStoredCurves.load();
    if (sampleRate <= 0.0 || isCalibratedFor (sampleRate) || n == maxStoredCurves)
        return;

    const int identity = getCalibrationIdentity();
    auto& entry = storedCurves[(size_t) n];
    if (identity < 0 || ! CompensationCurveCache::find (identity, sampleRate, entry.curve))
    {
        // A cancelled sweep may leave points in the entry, but it stays uncounted and measureCurve
        // clears it before refilling.
        if (! measureCurve (sampleRate, entry.curve, cancel))
            return;
        ++numCalibrationsRun;
        if (identity >= 0)
            CompensationCurveCache::store (identity, sampleRate, entry.curve);
    }
    entry.sampleRate = sampleRate;
    // The count goes up only once curve and rate are both written, or a reader could pick up a
    // half-filled entry.
    numStoredCurves.store (n + 1, std::memory_order_release);
}

bool GainCompensatedProcessor::measureCurve (double sampleRate, CompensationCurve& curve, const std::atomic<bool>* cancel)
{
    // Half a second, 22050 samples at 44100 Hz. Model, meter and buffers share this length, so
    // each run is a single block.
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
    // Noise measuring -9 LUFS against a target of -12 is scaled by -3 dB, about 0.708.
    noiseBlock.multiplyBy (decibelsToGainFloored (calibration.targetLufs - meter.getMaximumMomentaryLoudness()));

    // Whole steps from the start keep the sweep points exact however many there are; a step that does
    // not advance measures the first drive only.
    const auto driveAt = [this] (int step) { return calibration.minimumDrive + static_cast<float> (step) * calibration.driveStep; };
    // From 0 to 1 in steps of 1 this counts 2 drives; a minimum above the maximum counts none and
    // leaves the curve empty.
    int numSteps = 0;
    while (! (driveAt (numSteps) > calibration.maximumDrive) && (numSteps == 0 || calibration.driveStep > 0.0f))
        ++numSteps;

    // The model's channels are independent, so each run measures one drive per channel.
    curve.clear();
    for (int first = 0; first < numSteps; first += drivesPerRun)
    {
        if (cancel != nullptr && cancel->load())
            return false;
        const int count = juce::jmin (drivesPerRun, numSteps - first);
        float gains[drivesPerRun] {};
        for (int c = 0; c < count; ++c)
        {
            const float v = driveAt (first + c);
            gains[c] = calibration.driveInDecibels ? decibelsToGainFloored (v) : v;
            // The model works in place, so each run starts again from the untouched noise.
            work.copyFrom (c, 0, noise, 0, 0, n);
            applyGainCalculus (gains[c], workBlock.getSingleChannelBlock (static_cast<size_t> (c)));
        }

        resetForCompensationCalculus();
        processForCompensationCalculus (workBlock.getSubsetChannelBlock (0, static_cast<size_t> (count)));
        for (int c = 0; c < count; ++c)
        {
            meter.reset();
            meter.process (workBlock.getSingleChannelBlock (static_cast<size_t> (c)));
            // An output at -6 LUFS against a target of -12 gets -6 dB, a make-up of about 0.501.
            // The point's x is the linear drive even when the sweep is in dB.
            curve.addPoint (gains[c], decibelsToGainFloored (calibration.targetLufs - meter.getMaximumMomentaryLoudness()));
        }
    }
    return true;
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
