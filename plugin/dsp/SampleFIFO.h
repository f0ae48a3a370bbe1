#pragma once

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
