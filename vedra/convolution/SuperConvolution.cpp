/*
 * Runs a replaceable impulse response over live audio while engines are built away from the audio
 * thread. queueImpulseResponse stores a command, the loader thread runs it and leaves the engine
 * in incoming, and process takes it from there, fades from previous to current and moves the old
 * engine to retired, which the loader empties. slotLock guards incoming and retired, loadsInFlight
 * counts loads not yet taken or superseded, and generation exposes loads overtaken by a swap or
 * discard. prepare has to run before audio is processed or loads are accepted.
 */
#include "SuperConvolution.h"

namespace vedra
{
class SuperConvolution::Loader final : public juce::Thread
{
public:
    explicit Loader (SuperConvolution& ownerToUse) : juce::Thread ("Convolution background loader"), owner (ownerToUse) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            const bool didWork = owner.runNextCommand();
            owner.freeRetiredEngines();
            // Only an idle pass sleeps, so a backlog is worked off without pauses, while a load
            // queued during the sleep is noticed after roughly 10 ms at worst.
            if (! didWork)
                wait (10);
        }
    }

private:
    SuperConvolution& owner;
};

SuperConvolution::SuperConvolution() : loader (std::make_unique<Loader> (*this))
{
    loader->startThread();
}

SuperConvolution::~SuperConvolution()
{
    // The thread calls into this object, so it must end before the members are destroyed; -1 means
    // waiting without a time limit.
    loader->stopThread (-1);
}

bool SuperConvolution::runNextCommand()
{
    const std::lock_guard<std::mutex> lock (commandMutex);
    if (fifo.getNumReady() == 0)
        return false;

    // The FIFO slot is released when read goes out of scope, after the command has been cleared,
    // so the audio thread cannot refill it too early. A single item lies in either the first or
    // the second range.
    const auto read = fifo.read (1);
    auto& command = commands[(size_t) (read.blockSize1 > 0 ? read.startIndex1 : read.startIndex2)];
    command();
    command = nullptr; // frees the response it held here, not on the audio thread
    return true;
}

void SuperConvolution::freeRetiredEngines()
{
    // Only pointers move under the lock. The engines are destroyed when toFree goes out of scope,
    // after the lock is released, so the audio thread's try-lock is blocked only briefly.
    decltype (retired) toFree;
    {
        const juce::SpinLock::ScopedLockType lock (slotLock);
        std::swap (toFree, retired);
    }
}

void SuperConvolution::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    // Each call takes commandMutex, so this also waits for a command the loader is in the middle
    // of. Otherwise its engine, made for the old format, could land in incoming after the slot is
    // cleared below.
    while (runNextCommand())
    {
    }

    {
        const juce::SpinLock::ScopedLockType lock (slotLock);
        incoming.reset();
        for (auto& engine : retired)
            engine.reset();
    }

    sampleRate = processSpec.sampleRate;
    maxBlockSize = (int) juce::jmax (1u, processSpec.maximumBlockSize);
    numChannels = (int) juce::jmax (1u, processSpec.numChannels);
    previousOutput.setSize (numChannels, maxBlockSize);
    gains.assign ((size_t) maxBlockSize, 0.0f);

    previous.reset();
    current = MultichannelEngine::makeIdentity (getPartitionSize (sampleRate), numChannels);
    currentIsIdentity = true;
    fading = false;
    crossfading = false;
    loadsInFlight = 0;
    prepared = true;
}

int SuperConvolution::getPartitionSize (double sampleRate) noexcept
{
    // About 2.7 ms: 128 samples at 44.1 and 48 kHz, twice that at twice the rate. Shorter costs
    // more partitions to accumulate for the long FIRs, longer adds latency for nothing.
    const double samples = juce::jlimit (1.0, 1.0e6, sampleRate) * (128.0 / 48000.0);
    // 44100 Hz gives 117.6, rounded up to 118 and then to 128; 96000 Hz gives 256. Subtracting
    // 1e-9 stops a rounding error at 48000 Hz from turning 128 into 129 and so into 256.
    return juce::jlimit (64, 16384, juce::nextPowerOfTwo ((int) std::ceil (samples - 1.0e-9)));
}

void SuperConvolution::reset() noexcept
{
    if (! prepared)
        return;

    current->reset();
    fading = false;
    crossfading = false;
    retirePreviousEngine();
}

void SuperConvolution::setCrossfade (double newFadeSeconds, int referenceLatencySamples) noexcept
{
    fadeSeconds = juce::jmax (0.0, newFadeSeconds);
    referenceLatency = juce::jmax (0, referenceLatencySamples);
}

void SuperConvolution::loadImpulseResponse (const juce::AudioBuffer<float>& impulse, bool crossfade)
{
    jassert (prepared);
    if (! prepared || impulse.getNumChannels() < 1 || impulse.getNumSamples() < 1)
        return;

    auto engine = std::make_unique<MultichannelEngine> (impulse, getPartitionSize (sampleRate), numChannels);
    // While the running engine counts as the identity, after prepare or discardEngine, the new one
    // is installed directly even if a crossfade was requested.
    if (crossfade && ! currentIsIdentity)
    {
        {
            const juce::SpinLock::ScopedLockType lock (slotLock);
            std::swap (incoming, engine);
            incomingGeneration = generation.load();
        }
        if (engine == nullptr)
            ++loadsInFlight; // else it replaced an engine not yet taken
        return;
    }

    current = std::move (engine);
    currentIsIdentity = false;
    previous.reset();
    fading = false;
    crossfading = false;
}

bool SuperConvolution::queueImpulseResponse (juce::AudioBuffer<float>& impulse) noexcept
{
    if (! prepared || impulse.getNumChannels() < 1 || impulse.getNumSamples() < 1 || fifo.getFreeSpace() == 0)
        return false;

    // Counted before the command is published, which happens when write goes out of scope; the
    // loader could otherwise finish the load before it was counted.
    ++loadsInFlight;
    const auto write = fifo.write (1);
    commands[(size_t) (write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2)] =
        [this, response = std::move (impulse), partition = getPartitionSize (sampleRate), channels = numChannels, made = generation.load()]
        {
            auto engine = std::make_unique<MultichannelEngine> (response, partition, channels);
            {
                const juce::SpinLock::ScopedLockType lock (slotLock);
                std::swap (incoming, engine);
                incomingGeneration = made;
            }
            if (engine != nullptr) // an engine the audio thread never took is superseded
                --loadsInFlight;
        };
    return true;
}

bool SuperConvolution::isEngineReady() const noexcept
{
    return prepared && ! currentIsIdentity && loadsInFlight.load() == 0;
}

bool SuperConvolution::isReadyForNewImpulseResponse() const noexcept
{
    return loadsInFlight.load() == 0 && ! crossfading.load();
}

void SuperConvolution::takeIncomingEngine() noexcept
{
    // A remaining previous engine means a fade is running or its retirement has not succeeded yet.
    // The new engine then stays in the slot, where a later load may still replace it.
    if (previous != nullptr || ! slotLock.tryEnter())
        return;

    std::unique_ptr<MultichannelEngine> engine (std::move (incoming));
    const bool stale = incomingGeneration != generation.load();
    slotLock.exit();

    if (engine == nullptr)
        return;
    if (stale)
    {
        // Made for a format or engine that no longer runs.
        --loadsInFlight;
        retire (engine);
        return;
    }

    previous = std::move (current);
    current = std::move (engine);
    currentIsIdentity = false;
    --loadsInFlight;

    // With a reference latency of 1000 and a partition of 128, the new engine runs at zero gain
    // for 2128 samples before the fade begins.
    primingLeft = 2 * referenceLatency + current->getLatency();
    fadeGain.reset (sampleRate, fadeSeconds);
    // Setting both values to 0 first makes the ramp start from silence instead of from where the
    // last fade ended.
    fadeGain.setCurrentAndTargetValue (0.0f);
    fadeGain.setTargetValue (1.0f);
    fading = true;
    crossfading = true;
}

void SuperConvolution::installPendingEngineNow() noexcept
{
    if (! prepared)
        return;

    takeIncomingEngine();
    if (fading)
    {
        fading = false;
        crossfading = false;
    }
    retirePreviousEngine();
}

void SuperConvolution::retirePreviousEngine() noexcept
{
    retire (previous);
}

bool SuperConvolution::retire (std::unique_ptr<MultichannelEngine>& engine) noexcept
{
    if (engine == nullptr)
        return true;
    if (! slotLock.tryEnter())
        return false;

    // When no slot is empty the engine stays with the caller and the result is false.
    for (auto& slot : retired)
    {
        if (slot == nullptr)
        {
            slot = std::move (engine);
            break;
        }
    }
    slotLock.exit();
    return engine == nullptr;
}

void SuperConvolution::retireEngine (std::unique_ptr<MultichannelEngine>& engine) noexcept
{
    retire (engine);
}

void SuperConvolution::setProcessingFormat (double newSampleRate, int newMaximumBlockSize) noexcept
{
    sampleRate = newSampleRate;
    // The limit is the length of gains, fixed by prepare, so a chunk cannot outgrow the crossfade
    // buffers. A larger host block is split in process.
    maxBlockSize = juce::jlimit (1, juce::jmax (1, (int) gains.size()), newMaximumBlockSize);
}

void SuperConvolution::swapEngine (std::unique_ptr<MultichannelEngine>& engine) noexcept
{
    if (! prepared || engine == nullptr)
        return;

    // Loads queued before this point carry an older generation, so takeIncomingEngine retires
    // their engines instead of running them.
    ++generation;
    fading = false;
    crossfading = false;
    retirePreviousEngine();
    std::swap (current, engine);
    currentIsIdentity = false;
    current->reset();
}

void SuperConvolution::discardEngine() noexcept
{
    ++generation;
    // The engine itself stays in place and keeps convolving; the flag only makes it count as not
    // loaded.
    currentIsIdentity = true;
    fading = false;
    crossfading = false;
    retirePreviousEngine();
}

void SuperConvolution::crossfade (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = block.getNumSamples();
    auto old = juce::dsp::AudioBlock<float> (previousOutput).getSubsetChannelBlock (0, block.getNumChannels()).getSubBlock (0, n);
    // The dry input must be copied before current processes the block in place, because both
    // engines need the same input.
    old.copyFrom (block);
    previous->process (old);
    current->process (block);

    // Gains are computed once and shared by the channels; calling getNextValue inside the channel
    // loop would advance the fade once per channel.
    for (size_t i = 0; i < n; ++i)
    {
        if (primingLeft > 0)
        {
            --primingLeft;
            gains[i] = 0.0f;
        }
        else
        {
            gains[i] = fadeGain.getNextValue();
        }
    }

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* before = old.getChannelPointer (c);
        for (size_t i = 0; i < n; ++i)
            out[i] = before[i] + (out[i] - before[i]) * gains[i];
    }

    if (primingLeft == 0 && ! fadeGain.isSmoothing())
    {
        fading = false;
        crossfading = false;
    }
}

void SuperConvolution::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! prepared || block.getNumSamples() == 0)
        return;

    takeIncomingEngine();

    auto channels = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), (size_t) numChannels));
    for (size_t start = 0; start < channels.getNumSamples(); start += (size_t) maxBlockSize)
    {
        auto chunk = channels.getSubBlock (start, juce::jmin ((size_t) maxBlockSize, channels.getNumSamples() - start));
        // Checked per chunk, so a fade that ends inside a large block leaves the remaining chunks
        // to current alone.
        if (fading)
            crossfade (chunk);
        else
            current->process (chunk);
    }

    // Retiring fails when the loader holds the lock, so it is tried again on each block until
    // previous is empty, which also lets the next engine in.
    if (! fading)
        retirePreviousEngine();
}
} // namespace vedra
