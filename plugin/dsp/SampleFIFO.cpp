/*
 * Passes samples from one producer thread to one consumer thread without locks: push moves the
 * write index, pop the read index.
 */
#include "SampleFIFO.h"
#include <algorithm>
#include <cstring>

SampleFIFO::SampleFIFO (int cap) : capacity (cap), data (static_cast<size_t> (cap), 0.0f) {}

int SampleFIFO::freeSpace (int read, int write) const noexcept
{
    // One slot stays empty so that equal indices mean empty, not full. With capacity 8, read 2 and
    // write 5, 4 slots are free and 3 samples are ready.
    return read - write + (write >= read ? capacity : 0) - 1;
}

void SampleFIFO::push (float sample) noexcept
{
    const int write = writeIndex.load (std::memory_order_relaxed);
    // A full buffer drops the new sample.
    if (freeSpace (readIndex.load (std::memory_order_acquire), write) <= 0)
        return;
    data[static_cast<size_t> (write)] = sample;
    writeIndex.store (write + 1 == capacity ? 0 : write + 1, std::memory_order_release);
}

int SampleFIFO::getNumReady() const noexcept
{
    return capacity - 1 - freeSpace (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire));
}

int SampleFIFO::pop (float* dest, int maxSamples) noexcept
{
    const int read = readIndex.load (std::memory_order_relaxed);
    const int ready = capacity - 1 - freeSpace (read, writeIndex.load (std::memory_order_acquire));
    const int n = std::min (std::max (0, maxSamples), ready);
    // With capacity 8, read 6 and n 4, two samples come from the end and two from the start, and
    // read becomes 2. The index is released after copying, so the producer cannot overwrite
    // samples still being read.
    const int first = std::min (n, capacity - read);
    std::memcpy (dest, data.data() + read, static_cast<size_t> (first) * sizeof (float));
    std::memcpy (dest + first, data.data(), static_cast<size_t> (n - first) * sizeof (float));
    const int next = read + n;
    readIndex.store (next >= capacity ? next - capacity : next, std::memory_order_release);
    return n;
}
