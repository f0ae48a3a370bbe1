#include "FIRLinearPhaseFilterProcessor.h"
#include <chrono>
#include <climits>
#include <cmath>

namespace vedra
{
namespace
{
int nearest (double x) { return (int) std::lround (x); }
} // namespace

// Only lends its thread to runBuilder. It keeps a reference to the owner, so the thread has to end
// before the owner does.
class FIRLinearPhaseFilterProcessor::IRWorker final : public juce::Thread
{
public:
    explicit IRWorker (FIRLinearPhaseFilterProcessor& ownerToUse) : juce::Thread ("Linear-phase IR builder"), owner (ownerToUse) {}
    void run() override { owner.runBuilder(); }

private:
    FIRLinearPhaseFilterProcessor& owner;
};

FIRLinearPhaseFilterProcessor::FIRLinearPhaseFilterProcessor() : worker (std::make_unique<IRWorker> (*this)) {}

FIRLinearPhaseFilterProcessor::~FIRLinearPhaseFilterProcessor() { stopBuilderThread(); }

void FIRLinearPhaseFilterProcessor::stopBuilderThread()
{
    worker->signalThreadShouldExit();
    wakeFlag = true;
    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        wakeCondition.notify_all();
    }
    // Waited for however long the build under way takes to reach its next check (an FFT at most): a time-out
    // would kill the thread by force, in the middle of whatever it holds.
    worker->stopThread (-1);
}

// Four times the length plus 4, but at least 2048: 64 gives 2048 and 1000 gives 4004. Lengths
// whose result would overflow an int give INT_MAX.
int FIRLinearPhaseFilterProcessor::getImpulseResponseAnalysisLength (int length) const
{
    if (length > (INT_MAX - 4) / 4)
        return INT_MAX;
    return juce::jmax (2048, 4 * length + 4);
}

void FIRLinearPhaseFilterProcessor::prepare (double newSampleRate, int maximumBlockSize, int /*numChannels: always two*/)
{
    prepare ({ { newSampleRate, maximumBlockSize } }, 0);
}

void FIRLinearPhaseFilterProcessor::prepare (const std::vector<Configuration>& newConfigurations, int activeConfiguration)
{
    jassert (! newConfigurations.empty());
    stopBuilderThread();

    configurations = newConfigurations;
    int largestBlock = 1;
    for (auto& c : configurations)
        largestBlock = juce::jmax (largestBlock, c.maximumBlockSize = juce::jmax (1, c.maximumBlockSize));
    active = juce::jlimit (0, (int) configurations.size() - 1, activeConfiguration);
    sampleRate = configurations[(size_t) active].sampleRate;
    blockSize = configurations[(size_t) active].maximumBlockSize;

    scratch.setSize (2, largestBlock);
    mixRamp.assign ((size_t) largestBlock, 0.0f);
    prepareMinimumPhaseProcessing ({ sampleRate, (juce::uint32) blockSize, 2 });
    convolver.prepare ({ sampleRate, (juce::uint32) largestBlock, 2 });
    convolver.setProcessingFormat (sampleRate, blockSize);

    resetMinimumPhaseProcessing();
    scratch.clear();
    convolver.reset();

    {
        const juce::SpinLock::ScopedLockType lock (handOverLock);
        publishedFir.setSize (0, 0);
        firReady = false;
    }
    firPending = false;
    standby.clear();
    standby.resize (configurations.size());
    activeForBuilder = active;

    // The running configuration's FIR now, in either mode; the builder makes the others' engines.
    const auto versionAtStart = requestCounter.load();
    juce::AudioBuffer<float> fir;
    buildFir (configurations[(size_t) active], fir, false);
    installFir (fir, versionAtStart);
    activeBuiltVersion = versionAtStart;

    const bool linear = linearPhaseEnabled.load();
    modeMix = modeMixTarget = linear ? 1.0f : 0.0f;
    modeMixStepsLeft = 0;
    currentModeIsLinear = targetModeIsLinear = linear;
    switchState = steady;
    prepared = true;
    processedSinceReset = false;

    worker->startThread();
    wakeBuilder();
}

void FIRLinearPhaseFilterProcessor::installFir (juce::AudioBuffer<float>& fir, std::uint64_t version)
{
    // This is the tap count, one more than the even design length. Half of it, rounded down, is
    // the delay of the centre tap: 1025 taps give 512 samples.
    currentFirLength = fir.getNumSamples();
    convolver.setCrossfade (firCrossfadeSeconds, currentFirLength / 2);
    convolver.loadImpulseResponse (fir);
    appliedVersion = version;
}

void FIRLinearPhaseFilterProcessor::reset() noexcept
{
    if (! prepared)
        return;

    resetMinimumPhaseProcessing();
    scratch.clear();
    convolver.reset();

    const bool wantLinear = linearPhaseEnabled.load();
    const bool firUsable = appliedVersion >= minimumVersion.load() && convolver.isEngineReady();
    currentModeIsLinear = targetModeIsLinear = wantLinear && firUsable;
    modeMix = modeMixTarget = currentModeIsLinear ? 1.0f : 0.0f;
    modeMixStepsLeft = 0;
    switchState = steady;
    processedSinceReset = false;

    if (wantLinear && ! firUsable)
        wakeBuilder();
}

void FIRLinearPhaseFilterProcessor::selectConfiguration (int index) noexcept
{
    if (! prepared || index == active || index < 0 || index >= (int) configurations.size())
        return;

    // The running engine goes to the standby of the configuration that stops, the new one's standby
    // into the convolver: pointers only, nothing is built or freed here.
    std::unique_ptr<MultichannelEngine> engine;
    std::uint64_t version = 0;
    int firLength = 0;
    if (standbyLock.tryEnter())
    {
        auto& next = standby[(size_t) index];
        engine = std::move (next.engine);
        version = next.version;
        firLength = next.firLength;
        activeForBuilder = index;
        standbyLock.exit();
    }

    const auto& c = configurations[(size_t) index];
    convolver.setProcessingFormat (c.sampleRate, c.maximumBlockSize);
    if (engine != nullptr)
    {
        convolver.swapEngine (engine);
        if (standbyLock.tryEnter())
        {
            auto& previous = standby[(size_t) active];
            std::swap (previous.engine, engine);
            previous.version = appliedVersion;
            previous.firLength = currentFirLength;
            standbyLock.exit();
        }
        convolver.retireEngine (engine); // whatever did not find a place is freed by the loader
        appliedVersion = version;
        currentFirLength = firLength;
    }
    else
    {
        // No engine for this rate yet: only an FIR built from now on may run; the latency is the
        // one it will have.
        activeForBuilder = index;
        convolver.discardEngine();
        appliedVersion = 0;
        minimumVersion = requestCounter.load();
        currentFirLength = getFirSize (c);
    }
    activeBuiltVersion = appliedVersion;

    active = index;
    sampleRate = c.sampleRate;
    blockSize = c.maximumBlockSize;
    prepareMinimumPhaseProcessing ({ sampleRate, (juce::uint32) blockSize, 2 });
    reset();
    wakeBuilder();
}

// Settings changed while linear phase was off are counted but not built. With version 3 in the
// convolver and a count of 5, switching on sets the minimum to 5, and version 3 is refused until a
// newer FIR arrives.
void FIRLinearPhaseFilterProcessor::setLinearPhaseEnabled (bool shouldBeEnabled) noexcept
{
    const bool wasEnabled = linearPhaseEnabled.exchange (shouldBeEnabled);
    if (shouldBeEnabled && ! wasEnabled)
    {
        // An FIR built for older settings must never be switched to.
        minimumVersion = requestCounter.load();
        wakeBuilder();
    }
}

void FIRLinearPhaseFilterProcessor::setRequestedFirDuration (double seconds) noexcept
{
    requestedFirDuration = seconds;
    requestImpulseResponseUpdate();
}

int FIRLinearPhaseFilterProcessor::getFirLength (double seconds, double rate) noexcept
{
    const double halfLength = std::round (juce::jmax (0.0, seconds) * rate * 0.5);
    return 2 * (int) juce::jmin (halfLength, (double) (1 << 19));
}

void FIRLinearPhaseFilterProcessor::requestImpulseResponseUpdate() noexcept
{
    ++requestCounter;
    wakeBuilder(); // in either mode: turning linear phase on then finds the FIR built
}

void FIRLinearPhaseFilterProcessor::wakeBuilder() noexcept
{
    wakeFlag = true;
    // Only try the mutex: if the builder holds it, it is about to look at the flag (or will within
    // its wait time-out), so the caller, possibly the audio thread, never waits.
    if (wakeMutex.try_lock())
    {
        wakeCondition.notify_one();
        wakeMutex.unlock();
    }
}

int FIRLinearPhaseFilterProcessor::getFirSize (const Configuration& configuration) const noexcept
{
    const int length = juce::jlimit (64, maxFirLength, getFirLength (requestedFirDuration.load(), configuration.sampleRate));
    return length + length % 2 + 1;
}

bool FIRLinearPhaseFilterProcessor::buildLinearPhaseIR (int length, juce::AudioBuffer<float>& output, bool interruptible)
{
    const std::lock_guard<std::mutex> building (buildMutex);
    return buildLinearPhaseIRLocked (length, output, interruptible, blockSize);
}

bool FIRLinearPhaseFilterProcessor::buildFir (const Configuration& configuration, juce::AudioBuffer<float>& output, bool interruptible)
{
    const std::lock_guard<std::mutex> building (buildMutex);
    prepareImpulseResponseProcessing (configuration.sampleRate, configuration.maximumBlockSize);
    return buildLinearPhaseIRLocked (getFirLength (requestedFirDuration.load(), configuration.sampleRate), output, interruptible,
                                      configuration.maximumBlockSize);
}

bool FIRLinearPhaseFilterProcessor::buildLinearPhaseIRLocked (int length, juce::AudioBuffer<float>& output, bool interruptible, int chunkSize)
{
    int firLength = juce::jlimit (64, maxFirLength, length);
    firLength += firLength % 2;

    const int analysisLength = getImpulseResponseAnalysisLength (firLength);
    const int fftSize = juce::nextPowerOfTwo (juce::jmax (analysisLength, firLength + 1));
    int order = 0;
    while ((1 << order) < fftSize)
        ++order;

    std::vector<float> response (2 * (size_t) fftSize, 0.0f);
    response[0] = 1.0f;

    beginImpulseResponseGeneration();
    for (int start = 0; start < fftSize; start += chunkSize)
    {
        if (interruptible && worker->threadShouldExit())
            return false;

        float* channel = response.data() + start;
        processImpulseResponseBlock (juce::dsp::AudioBlock<float> (&channel, 1, (size_t) juce::jmin (chunkSize, fftSize - start)));
    }

    // Keep the magnitude, drop the phase: a real, even (zero-phase) response centred on sample 0.
    const FFT fft (order);
    fft.performRealOnlyForwardTransform (response.data(), true);
    for (int k = 0; k <= fftSize / 2; ++k)
    {
        response[2 * (size_t) k] = std::hypot (response[2 * (size_t) k], response[2 * (size_t) k + 1]);
        response[2 * (size_t) k + 1] = 0.0f;
    }
    fft.performRealOnlyInverseTransform (response.data());

    // Cut without a taper: any window widens the smoothing of the magnitude in frequency, and the
    // steep high-passes in the bass are what an FIR of this length resolves worst.
    output.setSize (1, firLength + 1);
    auto* out = output.getWritePointer (0);
    const int half = firLength / 2;
    for (int i = 0; i <= firLength; ++i)
        out[i] = response[(size_t) ((i - half + fftSize) % fftSize)];
    return true;
}

void FIRLinearPhaseFilterProcessor::runBuilder()
{
    while (! worker->threadShouldExit())
    {
        bool interrupted = false;
        if (buildNextFir (interrupted))
            continue;
        if (interrupted)
            break;

        std::unique_lock<std::mutex> lock (wakeMutex);
        // The time-out bounds the delay of a wake-up whose notification found the mutex taken.
        wakeCondition.wait_for (lock, std::chrono::milliseconds (20), [this] { return wakeFlag.load() || worker->threadShouldExit(); });
        wakeFlag = false;
    }
}

bool FIRLinearPhaseFilterProcessor::buildNextFir (bool& interrupted)
{
    const auto request = requestCounter.load();
    const int running = activeForBuilder.load();
    juce::AudioBuffer<float> fir;

    // The running configuration first: its FIR is handed over to the audio thread.
    auto built = activeBuiltVersion.load();
    if (built != request)
    {
        if (! buildFir (configurations[(size_t) running], fir, true))
            return ! (interrupted = true);

        // One FIR at a time: the previous one must be taken and fully faded in first.
        while (! worker->threadShouldExit() && (firPending.load() || ! convolver.isReadyForNewImpulseResponse()))
            worker->wait (5);
        if (worker->threadShouldExit())
            return ! (interrupted = true);

        // A configuration switch meanwhile makes this FIR of no use.
        if (activeForBuilder.load() == running && activeBuiltVersion.compare_exchange_strong (built, request))
        {
            {
                const juce::SpinLock::ScopedLockType lock (handOverLock);
                publishedFir = std::move (fir);
                publishedVersion = request;
                publishedConfiguration = running;
                firReady = true;
            }
            firPending = true;
        }
        return true;
    }

    for (int index = 0; index < (int) configurations.size(); ++index)
    {
        bool current = true;
        {
            const juce::SpinLock::ScopedLockType lock (standbyLock);
            const auto& slot = standby[(size_t) index];
            current = index == activeForBuilder.load() || (slot.version == request && slot.engine != nullptr);
        }
        if (current)
            continue;

        const auto& c = configurations[(size_t) index];
        if (! buildFir (c, fir, true))
            return ! (interrupted = true);
        auto engine = std::make_unique<MultichannelEngine> (fir, SuperConvolution::getPartitionSize (c.sampleRate), 2);
        {
            const juce::SpinLock::ScopedLockType lock (standbyLock);
            if (index != activeForBuilder.load())
            {
                auto& slot = standby[(size_t) index];
                std::swap (slot.engine, engine);
                slot.version = request;
                slot.firLength = fir.getNumSamples();
            }
        }
        return true; // the old engine is freed here, outside the lock
    }
    return false;
}

void FIRLinearPhaseFilterProcessor::loadLatestFirNow()
{
    const auto request = requestCounter.load();
    if (request == appliedVersion)
        return;

    buildFir (configurations[(size_t) active], offlineFir, false);
    currentFirLength = offlineFir.getNumSamples();
    convolver.setCrossfade (firCrossfadeSeconds, currentFirLength / 2);
    // Nothing has been heard since prepare or reset: no older response to fade from.
    convolver.loadImpulseResponse (offlineFir, processedSinceReset);
    appliedVersion = request;
    activeBuiltVersion = request; // the builder need not build it again
}

void FIRLinearPhaseFilterProcessor::takeOverPublishedFir() noexcept
{
    if (! firPending.load() || ! handOverLock.tryEnter())
        return;

    // What the builder published for settings already loaded (the offline path builds them itself)
    // or for a configuration that no longer runs is dropped.
    bool done = ! firReady || waitsForNewResponses || publishedVersion <= appliedVersion || publishedConfiguration != active;
    if (done)
    {
        firReady = false;
    }
    else
    {
        const int length = publishedFir.getNumSamples();
        convolver.setCrossfade (firCrossfadeSeconds, length / 2);
        if (convolver.queueImpulseResponse (publishedFir))
        {
            currentFirLength = length;
            appliedVersion = publishedVersion;
            firReady = false;
            done = true;
        }
    }
    handOverLock.exit();

    if (done)
    {
        firPending = false;
        wakeBuilder();
    }
}

void FIRLinearPhaseFilterProcessor::startModeRamp (float from, float to) noexcept
{
    modeMix = from;
    modeMixTarget = to;
    // At least one step, so the division below is defined. A ramp takes the full time whatever its
    // distance, so one reversed at 0.3 runs more slowly.
    modeMixStepsLeft = juce::jmax (1, nearest (modeCrossfadeSeconds * sampleRate));
    modeMixStep = (to - from) / (float) modeMixStepsLeft;
}

void FIRLinearPhaseFilterProcessor::handleModeRequest() noexcept
{
    const bool requested = linearPhaseEnabled.load();

    if (switchState == steady)
    {
        if (requested == currentModeIsLinear)
            return;

        if (! requested)
        {
            resetMinimumPhaseProcessing();
            primingLeft = juce::jmax (1, nearest (0.01 * sampleRate));
            switchState = primingFilters;
            targetModeIsLinear = false;
        }
        else if (appliedVersion >= minimumVersion.load() && convolver.isEngineReady())
        {
            convolver.reset();
            primingLeft = juce::jmax (1, getLinearPathLatency());
            switchState = primingConvolver;
            targetModeIsLinear = true;
        }
    }
    else if (switchState == primingConvolver || switchState == primingFilters)
    {
        if (requested == currentModeIsLinear)
        {
            switchState = steady;
            targetModeIsLinear = currentModeIsLinear;
            modeMix = modeMixTarget = currentModeIsLinear ? 1.0f : 0.0f;
        }
    }
    else if (requested != targetModeIsLinear)
    {
        targetModeIsLinear = requested;
        startModeRamp (modeMix, requested ? 1.0f : 0.0f);
    }
}

void FIRLinearPhaseFilterProcessor::processChunk (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = block.getNumSamples();

    if (switchState == steady)
    {
        if (currentModeIsLinear)
            convolver.process (block);
        else
            processMinimumPhase (block);
        return;
    }

    // Both paths work in place, so the input has to be copied before either overwrites it. The
    // caller keeps n within blockSize, the size of scratch and mixRamp.
    auto copy = juce::dsp::AudioBlock<float> (scratch).getSubsetChannelBlock (0, block.getNumChannels()).getSubBlock (0, n);
    copy.copyFrom (block);

    if (switchState == primingConvolver || switchState == primingFilters)
    {
        // The idle path runs on the copy so that its state is warm when the crossfade starts.
        if (switchState == primingConvolver)
        {
            processMinimumPhase (block);
            convolver.process (copy);
        }
        else
        {
            processMinimumPhase (copy);
            convolver.process (block);
        }

        // Counted in whole chunks: the crossfade starts with the next chunk, even if priming ended
        // inside this one.
        primingLeft -= (int) n;
        if (primingLeft <= 0)
        {
            const bool toLinear = switchState == primingConvolver;
            startModeRamp (toLinear ? 0.0f : 1.0f, toLinear ? 1.0f : 0.0f);
            switchState = crossfading;
        }
        return;
    }

    processMinimumPhase (block);
    convolver.process (copy);

    // The ramp is worked out once so that both channels get the same mix. The last step sets the
    // target itself, which removes the rounding error of the added steps, and the rest of the
    // chunk holds it.
    for (size_t i = 0; i < n; ++i)
    {
        mixRamp[i] = modeMix;
        if (modeMixStepsLeft > 0)
            modeMix = (--modeMixStepsLeft == 0) ? modeMixTarget : modeMix + modeMixStep;
    }

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* out = block.getChannelPointer (c);
        const auto* linear = copy.getChannelPointer (c);
        for (size_t i = 0; i < n; ++i)
            out[i] += (linear[i] - out[i]) * mixRamp[i];
    }

    // Only now may one path stop: the mix is exactly 0 or 1, so the dropped path no longer
    // contributes.
    if (modeMixStepsLeft == 0)
    {
        currentModeIsLinear = targetModeIsLinear;
        modeMix = modeMixTarget = currentModeIsLinear ? 1.0f : 0.0f;
        switchState = steady;
    }
}

void FIRLinearPhaseFilterProcessor::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! prepared || block.getNumSamples() == 0)
        return;

    if (waitsForNewResponses && linearPhaseEnabled.load())
    {
        loadLatestFirNow();
        // Nothing heard since prepare or reset (a configuration whose engine was not ready, or linear
        // phase turned on with the first block): start in linear phase, as reset() would have.
        if (! processedSinceReset && switchState == steady && ! currentModeIsLinear && appliedVersion >= minimumVersion.load()
            && convolver.isEngineReady())
        {
            currentModeIsLinear = targetModeIsLinear = true;
            modeMix = modeMixTarget = 1.0f;
        }
    }
    takeOverPublishedFir();
    if (switchState == steady && ! currentModeIsLinear)
        convolver.installPendingEngineNow(); // its engines arrive through process(), which is idle now
    handleModeRequest();
    processedSinceReset = true;

    auto channels = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), (size_t) 2));
    // A switch's priming and crossfade end on their exact sample, wherever the blocks fall.
    for (size_t start = 0, length = 0; start < channels.getNumSamples(); start += length)
    {
        length = juce::jmin ((size_t) blockSize, channels.getNumSamples() - start);
        if (switchState == primingConvolver || switchState == primingFilters)
            length = juce::jmin (length, (size_t) juce::jmax (1, primingLeft));
        else if (switchState == crossfading && modeMixStepsLeft > 0)
            length = juce::jmin (length, (size_t) modeMixStepsLeft);
        processChunk (channels.getSubBlock (start, length));
    }
}
} // namespace vedra
