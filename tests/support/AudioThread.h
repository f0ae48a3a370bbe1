#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace plumora::test
{
/** A real audio thread for a prepared processor: calls processBlock on silent stereo blocks about
    once per millisecond until destroyed, and runs posted tasks between blocks, as a host's automation
    would arrive. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& processor, int blockSize = 64);
    ~AudioThread();

    /** Runs task on the audio thread between two blocks and waits until it has run. */
    void runAndWait (std::function<void()> task);
    /** Waits until at least count more blocks have been processed. */
    void waitForBlocks (int count);

private:
    void run();

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    std::uint64_t blocksDone = 0, tasksDone = 0, tasksPosted = 0;
    bool stopping = false;
    std::thread thread;
};
} // namespace plumora::test
