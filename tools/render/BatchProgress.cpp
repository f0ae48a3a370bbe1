/*
 * Turns counts kept by render threads into what the user sees. Those threads only bump two
 * atomics, and the drawing thread later reads them to work out the fraction and the time left.
 * When a bar exists the per-file lines are suppressed, and without one only a run of two or more
 * files prints them.
 */
#include "BatchProgress.h"
#include <cmath>

namespace plumora::render
{
BatchProgress::BatchProgress (std::FILE* s, int numFiles, double seconds, bool repeated)
    : stream (s), files (numFiles), totalSeconds (seconds), repeatedTries (repeated),
      startSeconds (juce::Time::getMillisecondCounterHiRes() * 1.0e-3)
{
    if (ProgressBar::isWanted (stream, totalSeconds))
        bar = std::make_unique<ProgressBar> (stream, true);
}

void BatchProgress::addAudio (int numSamples, double sampleRate) noexcept
{
    // Whole microseconds let an atomic integer hold the total: 512 frames at 48000 Hz add 10667.
    microsecondsDone += std::llround (numSamples * 1.0e6 / sampleRate);
}

void BatchProgress::fileFinished (const juce::String& name, const juce::String& state)
{
    const int done = ++filesDone;
    if (files < 2 || bar != nullptr || stream == nullptr)
        return;
    // The count was taken before the lock, so "[3/5]" can be printed ahead of "[2/5]".
    const std::lock_guard<std::mutex> guard (linesLock);
    std::fprintf (stream, "[%d/%d] %s: %s\n", done, files, name.toRawUTF8(), state.toRawUTF8());
    std::fflush (stream);
}

void BatchProgress::draw()
{
    if (bar == nullptr)
        return;
    const double secondsDone = (double) microsecondsDone.load() * 1.0e-6;
    const double total = std::max (1.0e-6, totalSeconds);
    if (files < 2)
    {
        // Each try of a loudness search reads the whole input again: the bar shows the current one.
        bar->update (repeatedTries ? std::fmod (secondsDone, total) / total : secondsDone / total);
        return;
    }
    const int done = filesDone.load();
    const double fraction = repeatedTries ? (double) done / (double) files : std::min (1.0, secondsDone / total);
    auto detail = juce::String (done) + "/" + juce::String (files) + " files, " + juce::String (juce::roundToInt (secondsDone)) + " s of audio";
    if (fraction > 0.0)
    {
        const double elapsed = juce::Time::getMillisecondCounterHiRes() * 1.0e-3 - startSeconds;
        // Scales the elapsed time by what remains: 30 s at a fraction of 0.25 leave 90 s, shown as
        // 1:30.
        const int left = (int) std::round (elapsed * (1.0 - fraction) / fraction);
        detail << ", " << left / 60 << ":" << juce::String (left % 60).paddedLeft ('0', 2) << " left";
    }
    bar->update (fraction, detail);
}

void BatchProgress::finish()
{
    bar.reset();
}
} // namespace plumora::render
