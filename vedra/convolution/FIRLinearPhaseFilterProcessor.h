#pragma once

#include "SuperConvolution.h"
#include <condition_variable>

namespace vedra
{
/** Makes a recursive filter network supplied by a subclass switchable to linear phase. In minimum-phase
    mode the subclass's filters run; in linear-phase mode the convolver runs an FIR that the
    "Linear-phase IR builder" thread made from the network: it measures the impulse response, keeps
    its magnitude and cuts it into a symmetric FIR of L + 1 taps (delay L / 2); L follows the rate,
    since the FIR spans a fixed duration, which sets how far into the bass it keeps the network's
    magnitude. The builder works in either mode, so that turning linear phase on finds the FIR ready, and for every prepared
    configuration (rate and block size), so that a switch of configuration finds its engine ready.
    Mode switches prime the idle path on a copy of the input and crossfade. The audio thread never
    waits: hand-overs are try-locks and atomic flags.

    Subclasses must call stopBuilderThread() first thing in their destructor: the builder calls the
    impulse-response operations, which must not run while the subclass is being destroyed. */
class FIRLinearPhaseFilterProcessor
{
public:
    FIRLinearPhaseFilterProcessor();
    virtual ~FIRLinearPhaseFilterProcessor();

    /** A rate and maximum block size the processor may run at. */
    struct Configuration
    {
        double sampleRate;
        int maximumBlockSize;
    };

    /** Not on the audio thread, audio stopped: one configuration (always two channels, whatever
        the count given). */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Not on the audio thread, audio stopped: stops the builder, sizes everything for every
        configuration, builds the FIR of the active one at once (in either mode, so that turning
        linear phase on needs no build) and restarts the builder, which keeps a ready convolution
        engine for each of the others, so that selectConfiguration never builds anything. */
    void prepare (const std::vector<Configuration>& configurations, int activeConfiguration);

    /** Audio thread, never waits or allocates: runs at another prepared configuration from the next
        block on, with the engine built for it, and resets. When its engine is not ready yet (just
        after prepare, or the builder holding it at this instant), minimum phase runs until the
        builder has made one. The subclass's prepareMinimumPhaseProcessing runs here: for the same
        channel count it must not allocate. */
    void selectConfiguration (int index) noexcept;
    int getConfiguration() const noexcept { return active; }

    /** Audio thread: clears the filters and the convolver; ends a mode switch at the mode a loaded
        FIR allows. */
    void reset() noexcept;

    /** Audio thread, in place on one or two channels; never waits, never allocates. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Control side: requests linear (true) or minimum phase; the switch happens in process().
        Turning it on requires an FIR built for the settings of this moment or later. */
    void setLinearPhaseEnabled (bool shouldBeEnabled) noexcept;
    bool isLinearPhaseEnabled() const noexcept { return linearPhaseEnabled.load(); }

    /** Control side: the duration in seconds of the FIRs built from now on (default 0.1 s, which
        keeps high-passes at 10 to 40 Hz within 0.1 dB from 20 Hz up; a network whose response is
        over sooner can ask for less, and the latency shrinks with it). */
    void setRequestedFirDuration (double seconds) noexcept;

    /** The FIR length L for a duration at a sample rate: the nearest even number of samples. */
    static int getFirLength (double seconds, double sampleRate) noexcept;

    /** Audio thread: when on (offline rendering), a process() call that finds the settings changed
        builds their FIR itself and loads it before it processes, so that no block runs an older
        response: the output then does not depend on the builder's timing. The first block after
        prepare or reset takes the new FIR at once, later ones crossfade as in real time. */
    void setWaitsForNewResponses (bool shouldWait) noexcept { waitsForNewResponses = shouldWait; }

    /** Latency in samples while linear phase is enabled, else 0: half the FIR length in use plus
        the convolver's partition. */
    int getLatencyInSamples() const noexcept { return linearPhaseEnabled.load() ? getLinearPathLatency() : 0; }

    /** True while the linear-phase path produces the output (no switch running). */
    bool isLinearPhaseActive() const noexcept { return switchState == steady && currentModeIsLinear; }

    /** Builds the linear-phase FIR of the network in its present settings: L = length clamped to
        64 .. 2^20 and raised to even, L + 1 taps: the zero-phase response of the network's magnitude,
        cut to its central L + 1 samples without tapering (the least-squares FIR of that length).
        When interruptible, gives up (false) once the builder thread is told to exit. Never on the
        audio thread in real time (the offline path of setWaitsForNewResponses builds there); one
        build at a time. */
    bool buildLinearPhaseIR (int length, juce::AudioBuffer<float>& output, bool interruptible);

    /** Samples of impulse response analysed for an FIR of length n: max(2048, 4n + 4). */
    virtual int getImpulseResponseAnalysisLength (int length) const;

protected:
    virtual void prepareMinimumPhaseProcessing (const juce::dsp::ProcessSpec& processSpec) = 0;
    virtual void resetMinimumPhaseProcessing() = 0;
    /** Audio thread: the network on the block, in place. */
    virtual void processMinimumPhase (juce::dsp::AudioBlock<float> block) noexcept = 0;
    /** Prepares the separate one-channel network used for impulse responses. */
    virtual void prepareImpulseResponseProcessing (double sampleRate, int blockSize) = 0;
    /** Builder thread: takes the present settings into the impulse-response network and clears it. */
    virtual void beginImpulseResponseGeneration() = 0;
    /** Builder thread: the impulse-response network on a one-channel block. */
    virtual void processImpulseResponseBlock (juce::dsp::AudioBlock<float> block) = 0;

    /** Control side, after the subclass changed its settings: counts the request and wakes the builder. */
    void requestImpulseResponseUpdate() noexcept;

    /** Stops the builder thread; safe to call more than once. */
    void stopBuilderThread();

    /** The lock guarding the published FIR, for tests that hold it to delay a take-over. */
    juce::SpinLock& getHandOverLock() noexcept { return handOverLock; }

private:
    class IRWorker;
    enum SwitchState { steady = 0, primingConvolver = 1, primingFilters = 2, crossfading = 3 };

    /** A convolution engine made by the builder for a configuration that is not running. */
    struct Standby
    {
        std::unique_ptr<MultichannelEngine> engine;
        std::uint64_t version = 0;
        int firLength = 0;
    };

    void runBuilder();
    /** Builder: one FIR for the configuration that runs (handed over) or a standby engine for
        another one. False when there was nothing to do or the build was interrupted. */
    bool buildNextFir (bool& interrupted);
    /** The FIR of the present settings at a configuration's rate; see buildLinearPhaseIR. */
    bool buildFir (const Configuration& configuration, juce::AudioBuffer<float>& output, bool interruptible);
    /** The network runs in chunks of chunkSize samples (the block size it is prepared for). */
    bool buildLinearPhaseIRLocked (int length, juce::AudioBuffer<float>& output, bool interruptible, int chunkSize);
    /** Taps of the FIR buildFir makes for the configuration. */
    int getFirSize (const Configuration& configuration) const noexcept;
    static constexpr int maxFirLength = 1 << 20;
    /** Any thread, never blocks: sets the wake flag and notifies the builder when it is not busy with the mutex. */
    void wakeBuilder() noexcept;
    void takeOverPublishedFir() noexcept;
    void handleModeRequest() noexcept;
    void startModeRamp (float from, float to) noexcept;
    void processChunk (juce::dsp::AudioBlock<float> block) noexcept;
    int getLinearPathLatency() const noexcept { return currentFirLength / 2 + SuperConvolution::getPartitionSize (sampleRate); }
    void installFir (juce::AudioBuffer<float>& fir, std::uint64_t version);
    /** Offline: builds and loads the FIR of the latest settings unless it is loaded already. */
    void loadLatestFirNow();

    double sampleRate = 44100.0;
    int blockSize = 0;
    std::vector<Configuration> configurations;
    int active = 0;
    std::vector<Standby> standby; // one per configuration; the running one's stays empty
    juce::SpinLock standbyLock;   // the builder fills standbys, the audio thread swaps with try-locks
    std::atomic<int> activeForBuilder { 0 };
    std::atomic<std::uint64_t> activeBuiltVersion { 0 }; // settings version of the running configuration's latest FIR
    bool prepared = false;
    bool waitsForNewResponses = false;
    bool processedSinceReset = false;
    juce::AudioBuffer<float> scratch, offlineFir;
    std::mutex buildMutex; // one FIR build at a time: the builder's and the offline one share the network

    std::atomic<double> requestedFirDuration { 0.1 };
    int currentFirLength = 0;

    std::atomic<bool> linearPhaseEnabled { true };
    bool currentModeIsLinear = true, targetModeIsLinear = true;
    SwitchState switchState = steady;
    int primingLeft = 0;
    float modeMix = 1.0f, modeMixTarget = 1.0f, modeMixStep = 0.0f;
    int modeMixStepsLeft = 0;
    std::vector<float> mixRamp;
    static constexpr double modeCrossfadeSeconds = 0.05;
    static constexpr double firCrossfadeSeconds = 0.075;

    std::atomic<std::uint64_t> requestCounter { 1 };
    std::atomic<std::uint64_t> minimumVersion { 0 };
    std::uint64_t appliedVersion = 0;

    // Published FIR: written by the builder under the spin lock, taken by the audio thread with a try-lock.
    std::atomic<bool> firPending { false };
    juce::SpinLock handOverLock;
    bool firReady = false;
    juce::AudioBuffer<float> publishedFir;
    std::uint64_t publishedVersion = 0;
    int publishedConfiguration = 0;

    std::atomic<bool> wakeFlag { false };
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::unique_ptr<IRWorker> worker;

    SuperConvolution convolver;
};
} // namespace vedra
