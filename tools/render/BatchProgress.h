#pragma once

#include "ProgressBar.h"
#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>
#include <mutex>

namespace plumora::render
{
/** What a run shows while it works: on a terminal one bar (for a batch with the files done, the audio
    seconds done and the time left), elsewhere a line per finished file of a batch. Renders on any
    thread count the audio they read and report the files they finish; the owner thread redraws. */
class BatchProgress
{
public:
    /** `stream` may be null (nothing shown); `files` in the run and `seconds` of audio in them all;
        `repeatedTries`: a loudness search reads each input again for every try. */
    BatchProgress (std::FILE* stream, int files, double seconds, bool repeatedTries);

    /** Counts audio read by a render. Any thread. */
    void addAudio (int numSamples, double sampleRate) noexcept;

    /** Counts a finished file, printing its line (off a terminal, in a batch). Any thread. */
    void fileFinished (const juce::String& name, const juce::String& state);

    /** Redraws the bar. Owner thread. */
    void draw();

    /** Erases the bar. Owner thread. */
    void finish();

private:
    std::FILE* stream;
    int files;
    double totalSeconds;
    bool repeatedTries;
    double startSeconds;
    std::atomic<juce::int64> microsecondsDone { 0 };
    std::atomic<int> filesDone { 0 };
    std::unique_ptr<ProgressBar> bar;
    std::mutex linesLock;
};
} // namespace plumora::render
