/*
 * Runs processBlock in a loop on its own thread and empties a task queue after each block. One
 * mutex guards the queue, counters and stop flag, and one condition variable signals changes in
 * both directions.
 */
#include "AudioThread.h"

namespace plumora::test
{
AudioThread::AudioThread (juce::AudioProcessor& p, int blockSize) : processor (p), buffer (2, blockSize)
{
    thread = std::thread ([this] { run(); });
}

AudioThread::~AudioThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void AudioThread::run()
{
    juce::MidiBuffer midi;
    for (;;)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);

        std::unique_lock<std::mutex> lock (mutex);
        ++blocksDone;
        while (! tasks.empty())
        {
            auto task = std::move (tasks.front());
            tasks.pop_front();
            // Released while the task runs, so that other threads can post or wait meanwhile.
            lock.unlock();
            task();
            lock.lock();
            ++tasksDone;
        }
        changed.notify_all();
        if (changed.wait_for (lock, std::chrono::milliseconds (1), [this] { return stopping; }))
            return;
    }
}

void AudioThread::runAndWait (std::function<void()> task)
{
    std::unique_lock<std::mutex> lock (mutex);
    tasks.push_back (std::move (task));
    // Tasks run in posting order, so reaching this number means this task has run. Calling this
    // from within a task would wait forever.
    const auto target = ++tasksPosted;
    changed.wait (lock, [&] { return tasksDone >= target; });
}

void AudioThread::waitForBlocks (int count)
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto target = blocksDone + static_cast<std::uint64_t> (count);
    changed.wait (lock, [&] { return blocksDone >= target; });
}
} // namespace plumora::test
