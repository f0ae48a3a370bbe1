#pragma once

#include "vedra/convolution/FIRLinearPhaseFilterProcessor.h"
#include "vedra/filters/TPTFilterCascade.h"
#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/TPTFilterSVFPlus.h"
#include <array>

/** The focus and emphasis network: band limits (low-pass A, high-pass B, each optionally doubled), an
    800 Hz upper tilt, a 500 Hz emphasis tilt and the FOCUS network (high-pass, 5 kHz shelf, tilt).
    Runs as minimum-phase filters or, through its base, as a linear-phase FIR of the same magnitude.
    Settings are written by one control thread through ParameterUpdate and reach the audio thread and
    the impulse-response builder through a writer-count/version protocol: nobody takes a lock. */
class LinearPhaseFiltering final : public vedra::FIRLinearPhaseFilterProcessor
{
public:
    struct Parameters
    {
        bool lowPassEnabled = false;
        float lowPassFrequencyHz = 20000.0f;
        float lowPassResonance = 0.70710677f;
        bool lowPassSecondStage = false;
        bool highPassEnabled = false;
        float highPassFrequencyHz = 20.0f;
        float highPassResonance = 0.70710677f;
        bool highPassSecondStage = false;
        bool upperTiltEnabled = false;
        float upperTiltGain = 1.0f;     // linear
        bool emphasisTiltEnabled = false;
        float emphasisTiltGain = 1.0f;  // linear
        bool focusEnabled = false;
        float focusAmount = 0.5f;       // 0..1

        bool operator== (const Parameters& other) const noexcept;
    };

    /** A write of the settings: starts from the last written ones; published when it ends, unless
        nothing changed (then no new impulse response is asked for). While it is open the audio thread
        keeps its settings (the block-boundary check sees a writer). */
    class ParameterUpdate
    {
    public:
        explicit ParameterUpdate (LinearPhaseFiltering& owner) noexcept;
        ~ParameterUpdate();
        ParameterUpdate (const ParameterUpdate&) = delete;
        ParameterUpdate& operator= (const ParameterUpdate&) = delete;

        Parameters parameters;

    private:
        LinearPhaseFiltering& owner;
    };

    /** Default settings: every section off. */
    LinearPhaseFiltering();
    explicit LinearPhaseFiltering (const Parameters& initial);
    ~LinearPhaseFiltering() override;

    /** Control thread: replaces all settings (one ParameterUpdate). */
    void setParameters (const Parameters& newParameters);
    /** Control thread: the settings last written. */
    const Parameters& getParameters() const noexcept { return written; }

private:
    /** One complete network; the audio thread and the builder each own one. */
    struct FilterSet
    {
        void prepare (int numChannels, double sampleRate);
        void reset();
        /** New coefficients: the gliding filters move over 0.05 s, a changed band limit is re-prepared;
            the enabled sections make up the cascade. */
        void apply (const Parameters& p);
        void process (juce::dsp::AudioBlock<float> block) noexcept;

        std::array<vedra::TPTFilterSVF<float>, 2> lowPass, highPass; // A, A' and B, B'
        vedra::TPTFilterSVFPlus<float> upperTilt, emphasisTilt, focusHighPass, focusShelf, focusTilt;
        vedra::TPTFilterCascade<float> cascade;
        int numChannels = 1;
        double sampleRate = 44100.0;
    };

    // The settings as words, so that a reader racing a writer reads defined (if mixed) values,
    // which the protocol then discards.
    static constexpr size_t numWords = (sizeof (Parameters) + 3) / 4;
    struct Pending
    {
        std::array<std::atomic<std::uint32_t>, numWords> words {};
        std::atomic<int> writers { 0 };
        std::atomic<std::uint64_t> version { 1 };
    };

    /** One attempt to read a stable copy; false while a writer is active or the copy changed. */
    bool tryReadPending (Parameters& out, std::uint64_t& versionRead) const noexcept;
    /** Reads a stable copy, yielding while a writer is active (never on the audio thread). */
    void readPendingWaiting (Parameters& out, std::uint64_t& versionRead) const;
    void storePending (const Parameters& p) noexcept;

    void prepareMinimumPhaseProcessing (const juce::dsp::ProcessSpec& processSpec) override;
    void resetMinimumPhaseProcessing() override;
    void processMinimumPhase (juce::dsp::AudioBlock<float> block) noexcept override;
    void prepareImpulseResponseProcessing (double rate, int blockSize) override;
    void beginImpulseResponseGeneration() override;
    void processImpulseResponseBlock (juce::dsp::AudioBlock<float> block) override;
    void applyRealtimeParameters (const Parameters& p);

    Parameters written;  // control thread's copy
    Pending pending;
    std::uint64_t appliedVersion = 0;  // audio thread
    FilterSet live, analysis;
};
