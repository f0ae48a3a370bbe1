/*
 * Turns a stream of samples into a smoothed spectrum, drawn as a line with a filled area under it.
 * On the worker thread, runFrame pulls samples into a ring, windows and transforms them, averages
 * the magnitudes and builds two paths, which are swapped with the shown ones under pathLock. The
 * message thread notices the new pathVersion and repaints. Size and enabled state reach the worker
 * through atomics and the two ranges under rangeLock; the ring, the magnitudes and the working
 * paths belong to the worker once it runs.
 */
#include "FFTComponent.h"
#include "corvane_framework/params/ParameterManager.h"
#include "vedra/util/VectorOps.h"

FFTComponent::FFTComponent (Effect& e, SampleFIFO& f)
    : effect (e),
      fifo (f),
      work (static_cast<size_t> (2 * fftSize), 0.0f),
      magnitudes (static_cast<size_t> (numBins), 0.0f),
      window (static_cast<size_t> (fftSize)),
      ring (static_cast<size_t> (fftSize), 0.0f),
      frequencyRange (corvane::ParameterManager::ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.0f, 1.0f)),
      previousFrame (std::chrono::steady_clock::now())
{
    // Hann window normalised to a mean of 1.
    double sum = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (fftSize - 1)));
        // The raw window sums to (8192 - 1) / 2 = 4095.5, so the scale below is very nearly 2.
        sum += window[static_cast<size_t> (i)];
    }
    vedra::VectorOps::scale (window.data(), static_cast<float> (fftSize / sum), fftSize);

    averager.setFrameRate (workerRate);
    averager.setDecayMs (500.0f);

    // Room for one point per bin up front, so building a path never allocates.
    for (auto* p : { &shownLine, &shownFill, &workingLine, &workingFill })
        p->preallocateSpace (18440);

    setInterceptsMouseClicks (false, false);
    startTimerHz (paintRate);
    // Started last: the first frame reads the window, the averager and the paths prepared above
    // without a lock.
    worker.startThread();
}

FFTComponent::~FFTComponent()
{
    // The worker ends at its next check, after the frame under way; a time-out would kill it by force.
    worker.stopThread (-1);
}

void FFTComponent::setColours (juce::Colour line, juce::Colour top, juce::Colour bottom)
{
    lineColour = line;
    fillTop = top;
    fillBottom = bottom;
    // The gradient is built from these colours in resized, so it has to be rebuilt here; without a
    // height yet, the first layout does it.
    if (getHeight() > 0)
        resized();
}

void FFTComponent::setFrequencyRange (const juce::NormalisableRange<float>& range)
{
    const juce::SpinLock::ScopedLockType sl (rangeLock);
    frequencyRange = range;
}

void FFTComponent::setLevelRange (const juce::NormalisableRange<float>& range)
{
    const juce::SpinLock::ScopedLockType sl (rangeLock);
    levelRange = range;
}

void FFTComponent::resized()
{
    fillGradient = juce::ColourGradient (fillTop, 0.0f, 0.0f, fillBottom, 0.0f, static_cast<float> (getHeight()), false);
    workerWidth = getWidth();
    workerHeight = getHeight();
    workerX = getX();
}

void FFTComponent::enablementChanged()
{
    analysisEnabled = isEnabled();
}

void FFTComponent::paint (juce::Graphics& g)
{
    const juce::SpinLock::ScopedLockType sl (pathLock);
    g.setColour (lineColour);
    g.strokePath (shownLine, juce::PathStrokeType (lineThickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setGradientFill (fillGradient);
    g.fillPath (shownFill);
}

void FFTComponent::paintNewFrame()
{
    // paintedVersion starts at -1 and pathVersion at 0, so the first call repaints. Several worker
    // frames between two calls end in one repaint.
    const int version = pathVersion.load();
    if (version != paintedVersion)
    {
        paintedVersion = version;
        repaint();
    }
}

juce::Path FFTComponent::getLinePath() const
{
    const juce::SpinLock::ScopedLockType sl (pathLock);
    return shownLine;
}

// Clamps the level first, then maps it linearly: for -80..0 dB, a height of 171 and a thickness of
// 1, -40 dB gives 173 * 0.5 = 86.5.
float FFTComponent::getYForDb (const juce::NormalisableRange<float>& levels, float db, float height) const noexcept
{
    const float p = levels.convertTo0to1 (juce::jlimit (levels.start, levels.end, db));
    return (height + 2.0f * lineThickness) * (1.0f - p);
}

// Needs at least that many samples ready, which runFrame checks first: the dropping loop ends only
// as pops deliver. With 10000 needed, 1808 go to the scratch buffer and 8192 into the ring.
void FFTComponent::pullSamples (int needed) noexcept
{
    // Only the newest fftSize samples matter: drop what would be overwritten anyway.
    for (int excess = needed - fftSize; excess > 0;)
        excess -= fifo.pop (work.data(), juce::jmin (excess, 2 * fftSize));

    for (int remaining = juce::jmin (needed, fftSize); remaining > 0;)
    {
        // A run stops at the ring's end: at index 8000, 735 samples go in as 192 and then 543 from
        // index 0. Afterwards the index points at the oldest sample.
        const int run = juce::jmin (remaining, fftSize - ringWriteIndex);
        const int got = fifo.pop (ring.data() + ringWriteIndex, run);
        ringWriteIndex = (ringWriteIndex + got) % fftSize;
        remaining -= got;
        if (got < run)
            break;
    }
}

void FFTComponent::buildPaths (float sampleRate) noexcept
{
    juce::NormalisableRange<float> range, levels;
    {
        const juce::SpinLock::ScopedLockType sl (rangeLock);
        range = frequencyRange;
        levels = levelRange;
    }
    const auto width = static_cast<float> (workerWidth.load());
    const auto height = static_cast<float> (workerHeight.load());
    // A magnitude of 0.25 reads as 0 dB and 0.025 as -20 dB. Zero is caught before the logarithm.
    auto levelDb = [this] (int k) {
        const float m = std::abs (4.0f * magnitudes[static_cast<size_t> (k)]);
        return m > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (m)) : -100.0f;
    };

    workingLine.clear();
    workingLine.startNewSubPath (-1.0f, getYForDb (levels, levelDb (0), height));
    const float binWidth = sampleRate * 0.5f / numBins;
    // Bins past the end of the axis are left out: at 96 kHz a bin is 11.72 Hz wide, so an axis
    // ending at 25 kHz gives 2134.
    const int lastBin = static_cast<int> (std::ceil (range.end / binWidth));
    if (lastBin > 1)
    {
        float lastX = -1.0f;
        for (int k = 1; k < juce::jmin (lastBin, numBins - 1); ++k)
        {
            const float freq = static_cast<float> (k) * binWidth;
            const float x = std::round (width * range.convertTo0to1 (juce::jlimit (range.start, range.end, freq)));
            // One point per pixel column: where several bins round to the same x, the first one
            // sets the level and the rest are skipped.
            if (x > lastX)
            {
                workingLine.lineTo (x, getYForDb (levels, levelDb (k), height));
                lastX = x;
            }
        }
    }
    // The outline leaves through the right and bottom edges, so its closing sides fall outside the
    // visible area.
    workingLine.lineTo (width + 5.0f, height + 5.0f);

    workingFill = workingLine;
    workingFill.lineTo (static_cast<float> (workerX.load()) - 5.0f, height + 5.0f);
    workingFill.closeSubPath();

    const juce::SpinLock::ScopedLockType sl (pathLock);
    // Swapping keeps the lock short and hands the old paths back as the next frame's working
    // storage.
    shownLine.swapWithPath (workingLine);
    shownFill.swapWithPath (workingFill);
    ++pathVersion;
}

void FFTComponent::runFrame()
{
    const auto now = std::chrono::steady_clock::now();
    const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds> (now - previousFrame).count();
    // Moved on even when the frame is skipped below, so the next frame asks only for the time
    // since this one. At 48 kHz, 16.7 ms asks for 802 samples.
    previousFrame = now;

    const auto sampleRate = effect.getSampleRate();
    const int needed = static_cast<int> (std::ceil (static_cast<double> (elapsedUs) / 1.0e6 * sampleRate));
    if (needed <= 0 || fifo.getNumReady() < needed || ! analysisEnabled.load())
        return;

    pullSamples (needed);

    // Near-silence (under -100 dBFS) whose spectrum has decayed below the display's floor draws the
    // same flat paths again: skip the work.
    const auto extremes = juce::FloatVectorOperations::findMinAndMax (ring.data(), fftSize);
    // The pull comes before this test, so the ring keeps following the stream during rest and a
    // louder sample ends it.
    const bool silent = juce::jmax (-extremes.getStart(), extremes.getEnd()) < 1.0e-5f;
    if (silent && restingOnFloor)
        return;

    // Unrolls the ring into time order, oldest first: with the index at 3000, 5192 samples are
    // copied and then the 3000 before it.
    const int tail = fftSize - ringWriteIndex;
    vedra::VectorOps::copy (work.data(), ring.data() + ringWriteIndex, tail);
    vedra::VectorOps::copy (work.data() + tail, ring.data(), ringWriteIndex);
    vedra::VectorOps::multiply (work.data(), window.data(), fftSize);
    // The magnitudes of bins 0 .. numBins - 1, each written where its bin has already been read.
    fft.performRealOnlyForwardTransform (work.data(), true);
    for (size_t k = 0; k < static_cast<size_t> (numBins); ++k)
        work[k] = std::sqrt (work[2 * k] * work[2 * k] + work[2 * k + 1] * work[2 * k + 1]);

    vedra::VectorOps::scale (magnitudes.data(), work.data(), 1.0f / numBins, numBins);
    averager.process (magnitudes.data());
    // Every bin under the bottom of the level range (4x the bin magnitude, as buildPaths reads it).
    const auto floorDb = [this] { const juce::SpinLock::ScopedLockType sl (rangeLock); return levelRange.start; }();
    // Set before the paths are built, so the flat picture is still drawn once before resting. For
    // a floor of -80 dB, the largest magnitude must be under 0.0001 / 4 = 0.000025.
    restingOnFloor = silent && juce::FloatVectorOperations::findMaximum (magnitudes.data(), numBins) * 4.0f
                                   < juce::Decibels::decibelsToGain (floorDb);
    buildPaths (static_cast<float> (sampleRate));
}

void FFTComponent::FFTThread::run()
{
    while (! threadShouldExit())
    {
        owner.runFrame();
        // At rest on silence a look every 100 ms is enough to wake up for the next sound.
        wait (owner.restingOnFloor ? 100 : 1000 / workerRate);
    }
}
