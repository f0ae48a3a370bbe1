#pragma once

#include "vedra/oversampling/Oversampling2TimesPolyphaseIIR.h"
#include "vedra/oversampling/OversamplingStage.h"
#include "vedra/util/DelayLine.h"
#include <memory>
#include <vector>

namespace vedra
{
/** Raises a block of up to two channels by 2, 4 or 8 through a cascade of 2x half-band stages, hands
    it to the caller and brings the processed block back down. With integer latency on, a Thiran
    fractional delay after the way down makes the total latency a whole number of samples.
    initProcessing allocates; processSamplesUp and processSamplesDown never do (audio thread). */
class Oversampling
{
public:
    enum StageKind
    {
        equirippleFIR = 0,   // linear phase
        polyphaseIIR = 1     // minimum phase
    };

    /** Two channels, factor 1 (one pass-through stage), integer latency off. */
    Oversampling();
    ~Oversampling();

    /** Removes every stage (factor 1, no stage: up- and down-sampling then do nothing). Message or
        preparing thread. */
    void clearOversamplingStages();

    /** Appends a 2x stage of the kind (polyphaseIIR, anything else is equirippleFIR) and doubles the
        factor. Transition widths are normalised to the stage's higher rate; attenuations in dB are
        negative (-90). */
    void addOversamplingStage (int kind, float normalisedTransitionWidthUp, float stopbandAmplitudeDbUp,
                               float normalisedTransitionWidthDown, float stopbandAmplitudeDbDown);

    /** When on, the latency is made whole by a fractional delay after down-sampling. */
    void setUsingIntegerLatency (bool shouldUseIntegerLatency) noexcept;

    /** Sizes the stages for blocks of up to maximumSamplesBeforeOversampling samples at sampleRate (the
        rate serves only the delay line), computes the fractional delay and resets. */
    void initProcessing (double sampleRate, size_t maximumSamplesBeforeOversampling);

    /** Clears every stage and the delay line. */
    void reset() noexcept;

    /** Raises the input (up to 2 channels and the prepared length) and returns the raised block, which
        views this object's buffers, with input samples x factor samples and the input's channels.
        Empty before initProcessing or for a larger input than prepared. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Brings the block last returned by processSamplesUp back down into output (same channels and
        base-rate length as that input). Does nothing before initProcessing. */
    void processSamplesDown (const juce::dsp::AudioBlock<float>& output) noexcept;

    /** Latency in samples at the base rate; a whole number when integer latency is on. */
    float getLatencyInSamples() const noexcept;

    /** Product of the stage factors: 1, 2, 4 or 8. */
    size_t getOversamplingFactor() const noexcept { return factorOversampling; }

    /** The delay the delay line adds with integer latency on (0 when the latency is already whole). */
    float getFractionalDelay() const noexcept { return fractionalDelay; }

private:
    /** Consecutive stages that raise and lower a block in one pass: polyphase IIR stages together (up
        to a polyphase stage's maximum run), any other stage alone. */
    struct Run
    {
        size_t first, count;
    };

    float getUncompensatedLatency() const noexcept;
    void updateDelayLine() noexcept;
    void updateRuns();

    static constexpr size_t numChannels = 2;
    static constexpr int maximumFractionalDelay = 16;

    size_t factorOversampling = 1;
    std::vector<std::unique_ptr<OversamplingStage<float>>> stages;
    std::vector<Oversampling2TimesPolyphaseIIR<float>*> polyphaseStages; // per stage, nullptr for other kinds
    std::vector<Run> runs;
    DelayLine<float, Thiran> delay { maximumFractionalDelay };
    size_t maximumSamples = 0;
    float fractionalDelay = 0;
    bool isReady = false, shouldUseIntegerLatency = false;

    JUCE_DECLARE_NON_COPYABLE (Oversampling)
};
} // namespace vedra
