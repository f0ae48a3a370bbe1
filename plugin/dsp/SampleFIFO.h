#pragma once

#include <algorithm>
#include <atomic>
#include <vector>

/** Single-writer single-reader ring of floats carrying one mono sample per host sample from the
    audio thread to an analyser thread. Holds at most capacity - 1 samples; samples that do not fit
    are dropped. Never allocates after construction. */
class SampleFIFO
{
public:
    explicit SampleFIFO (int capacity = 16384);

    /** Writer (audio thread): stores one sample, or drops it when full. */
    void push (float sample) noexcept;
    /** Writer: stores sampleAt (i) for i = 0 .. numSamples - 1 with one index update, dropping what
        does not fit, as that many single pushes would. */
    template <typename SampleAt>
    void push (int numSamples, SampleAt&& sampleAt) noexcept
    {
        int write = writeIndex.load (std::memory_order_relaxed);
        const int n = std::min (numSamples, freeSpace (readIndex.load (std::memory_order_acquire), write));
        for (int i = 0; i < n; ++i)
        {
            data[static_cast<size_t> (write)] = sampleAt (i);
            write = write + 1 == capacity ? 0 : write + 1;
        }
        writeIndex.store (write, std::memory_order_release);
    }
    /** Reader (one worker thread): takes up to maxSamples samples into dest; returns how many. */
    int pop (float* dest, int maxSamples) noexcept;
    int getNumReady() const noexcept;
    int getCapacity() const noexcept { return capacity; }

private:
    int freeSpace (int read, int write) const noexcept;

    const int capacity;
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
    std::vector<float> data;
};
