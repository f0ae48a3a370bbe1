#pragma once

#include "MultichannelEngine.h"
#include <array>
#include <atomic>
#include <mutex>

namespace vedra
{
/** Partitioned FFT convolution with one impulse response for all channels, delayed by one
    partition (getPartitionSize) so that its output bits do not depend on how the host splits
    the signal into blocks: the partition size follows the rate alone. New
    responses are turned into engines on the "Convolution background loader" thread and handed to
    the audio thread through a try-locked slot; the new engine first runs silently for the reference
    latency twice over plus its own latency (a whole linear-phase FIR of history), then fades in
    against the previous one.
    The response is used at the processing rate as it is: no trimming, no normalisation. */
class SuperConvolution
{
public:
    /** Starts the loader thread; until prepared, processing does nothing. */
    SuperConvolution();
    /** Stops the loader thread (waiting for a load in progress). */
    ~SuperConvolution();

    /** Not on the audio thread, with audio stopped: runs the queued loads, drops every engine and
        installs the identity (a one-sample unit impulse) for the processSpec's rate, block size and channels. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Audio thread: clears the convolution history and ends a crossfade at the new engine. */
    void reset() noexcept;

    /** Audio thread: convolves in place with the output of the linear convolution, delayed by
        getPartitionSize (rate); blocks of any length, 0 included.
        Takes over a finished engine first when the slot is free (never waits). */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Audio thread, while the convolver's output is not in use (process() is not called): takes a
        finished engine at once, without a crossfade, so that loading completes. Never waits. */
    void installPendingEngineNow() noexcept;

    /** The crossfade of the next engine: fade time in seconds, and the reference latency in samples
        (half the FIR length) of which the new engine is primed for twice before it fades in. */
    void setCrossfade (double fadeSeconds, int referenceLatencySamples) noexcept;

    /** Builds an engine for the response (at least one sample, first channel) on the calling thread
        (it allocates: with audio stopped, or offline). Without crossfade it is installed at once;
        with one it takes the place of any load under way and fades in as a queued one does. */
    void loadImpulseResponse (const juce::AudioBuffer<float>& impulse, bool crossfade = false);

    /** Audio thread, wait-free and allocation-free: moves the response into the loader's queue.
        Returns false (and leaves the buffer untouched) when it is empty or the queue is full. */
    bool queueImpulseResponse (juce::AudioBuffer<float>& impulse) noexcept;

    /** Audio thread, within the prepared block size: the rate (for fade times and the partition
        size of later loads' engines) and the largest block. */
    void setProcessingFormat (double newSampleRate, int maximumBlockSize) noexcept;

    /** Audio thread, never waits or allocates: the given engine runs from now on, cleared, and the
        one that ran is handed back in its place; fades and loads under way are dropped. */
    void swapEngine (std::unique_ptr<MultichannelEngine>& engine) noexcept;

    /** Audio thread: the running response counts as not loaded (isEngineReady is false) until the
        next load arrives; loads under way are dropped. */
    void discardEngine() noexcept;

    /** Audio thread: the engine is freed later on the loader thread (at once if that queue is full
        and the lock free, never waiting). */
    void retireEngine (std::unique_ptr<MultichannelEngine>& engine) noexcept;

    /** The partition size of engines for a sample rate, which is also their latency in samples:
        a power of two near 2.7 ms (64 to 16384 samples). */
    static int getPartitionSize (double sampleRate) noexcept;

    /** Audio thread: a loaded response (not the identity) is running and no load is under way. */
    bool isEngineReady() const noexcept;

    /** Any thread: no load is queued or waiting to be taken and no crossfade is running. */
    bool isReadyForNewImpulseResponse() const noexcept;

private:
    class Loader;
    using Command = juce::dsp::FixedSizeFunction<400, void()>;
    static constexpr int queueSize = 8;

    /** Loader thread: runs one queued command; false when there was none. */
    bool runNextCommand();
    /** Loader thread: frees the engines the audio thread has retired. */
    void freeRetiredEngines();
    void takeIncomingEngine() noexcept;
    void retirePreviousEngine() noexcept;
    bool retire (std::unique_ptr<MultichannelEngine>& engine) noexcept;
    void crossfade (juce::dsp::AudioBlock<float> block) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 0, numChannels = 0;
    bool prepared = false;

    std::unique_ptr<MultichannelEngine> current, previous;
    bool currentIsIdentity = true, fading = false;
    int primingLeft = 0;
    juce::SmoothedValue<float> fadeGain;
    double fadeSeconds = 0.075;
    int referenceLatency = 0;
    juce::AudioBuffer<float> previousOutput;
    std::vector<float> gains;

    std::atomic<int> loadsInFlight { 0 };
    std::atomic<bool> crossfading { false };

    // Hand-over slot between loader and audio thread; the audio thread only ever try-locks it.
    juce::SpinLock slotLock;
    std::unique_ptr<MultichannelEngine> incoming;
    std::uint64_t incomingGeneration = 0;
    std::atomic<std::uint64_t> generation { 0 }; // moved by swaps and discards: older loads are dropped
    std::array<std::unique_ptr<MultichannelEngine>, 8> retired;

    juce::AbstractFifo fifo { queueSize };
    std::array<Command, queueSize> commands;
    std::mutex commandMutex; // serialises the loader's commands with prepare()

    std::unique_ptr<Loader> loader;
};
} // namespace vedra
