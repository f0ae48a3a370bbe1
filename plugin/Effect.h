#pragma once

#include "corvane_framework/dsp/MixableEffectBase.h"
#include "plugin/dsp/LinearPhaseFiltering.h"
#include "plugin/dsp/SPLBigEmulation.h"
#include "plugin/dsp/SampleFIFO.h"
#include "plugin/dsp/SaturationProcessing.h"
#include "plugin/dsp/SuperDynamics.h"
#include "plugin/dsp/SwitchFade.h"
#include "vedra/brickwall/LookaheadLimiter.h"
#include "vedra/brickwall/OutputStage.h"
#include "vedra/dither/Dither.h"
#include "vedra/oversampling/Oversampling.h"
#include "vedra/saturation/ADAAWaveshaperPair.h"
#include "vedra/util/DelayLine.h"
#include "vedra/util/DryWetMixer.h"

/** The whole audio chain: INPUT, then at the Quality's oversampled rate the focus/emphasis filter,
    HARMONICS, DIMENSION, de-emphasis, the two PUSH compressors, the waveshaper pair at four times
    that rate and the soft-knee limiter; back at the host rate the true-peak OUTPUT MAX stage, OUTPUT
    and dither. The parameters' change actions store into its settings on the audio thread; at the
    start of its next block the chain compares them with the applied ones and updates the stages they
    concern. The dry path is delayed by the chain's latency so that bypass and fades stay aligned. */
class Effect : public corvane::MixableEffectBase
{
public:
    Effect();
    ~Effect() override;

    /** Prepares every stage for the rate and block size, and everything the other Qualities and
        Linear Phase need (allocates, calibrates; the preparing thread, audio stopped). */
    void initialize (const juce::dsp::ProcessSpec& processSpec) override;
    void processBuffer (juce::AudioBuffer<float>& buffer) override;
    void processBufferDry (juce::AudioBuffer<float>& buffer) override;
    void preProcessBuffer (juce::AudioBuffer<float>& buffer) override;
    void postProcessBuffer (juce::AudioBuffer<float>& buffer) override;
    /** Fades the chain and OUTPUT in or out; INPUT keeps acting while bypassed. */
    void setIsPowered (bool powered, bool jump) override;

    /** Audio thread, before processing: when rendering offline, a change of the focus and emphasis
        filters waits for their new linear-phase response, and a Quality change for its make-up
        curves, instead of running the old ones meanwhile: the output does not depend on timing. */
    void setRendersOffline (bool offline) noexcept;

    /** Clears every stage's state and snaps the smoothed gains to their targets. */
    void reset();

    /** PUSH p (0..1) mapped onto setting index 0..13 (dB, ratios, ms, or x100 amount); 0 outside. */
    static float getEffectiveValue (int index, float push);

    /** What the parameters ask of the chain, in the units the stages take. */
    struct Settings
    {
        float focusAmount = 0.5f;     ///< FOCUS, 0..1
        float harmonicsAmount = 0.0f; ///< HARMONICS, 0..1
        int harmonicsType = 0;        ///< HARMONICS TYPE: row of SaturationProcessing::characters
        float dimensionAmount = 0.0f; ///< DIMENSION, 0..1 (more is taken as 1)
        float pushAmount = 0.0f;      ///< PUSH, 0..1
        float ceilingDb = -1.0f;      ///< OUTPUT MAX, dBFS
        bool preciseTruePeak = false; ///< True Peak: false for the BS.1770-4 estimate, true for the precise one
        bool stereoLink = true;       ///< the compressors and the limiter link the channels' gains
        bool stereoMode = true;       ///< false: a stereo input runs as its left channel, copied to both
        int ditherMode = 0;           ///< 0 none, 1 16 bits, 2 24 bits
        int qualityIndex = 1;         ///< Quality 0 Draft .. 3 Pristine: oversampling by 2^qualityIndex
        bool linearPhase = false;     ///< linear-phase oversamplers and focus filters
    };

    /** Written by the parameters' change actions: on the audio thread before a block, or on the preparing
        thread with the audio stopped. The next block (or initialize) applies them. */
    Settings settings;

    /** The settings the chain runs (audio thread): settings as of the start of the last block or initialize. */
    const Settings& getAppliedSettings() const noexcept { return applied; }

    /** Total latency in host-rate samples; the processor reports it rounded every block. */
    float latencySamples = 0.0f;

    /** Mono copies of the chain's input and output for the analysers (audio thread writes). */
    SampleFIFO inputFifo { 16384 }, outputFifo { 16384 };

    corvane::MixableProcessorWrapper<juce::dsp::Gain<float>> inputGain, outputGain;

    static constexpr int numOversamplers = 7;
    /** Entries chosen by the last initialize. */
    int getPrimaryIndex() const noexcept { return primaryIndex; }
    int getSecondaryIndex() const noexcept { return secondaryIndex; }
    /** Primary oversampling factor F = 2^Quality, of the applied settings. */
    int getOversamplingFactor() const noexcept { return 1 << applied.qualityIndex; }

    /** For the meters, over the last block (audio thread): the lowest gain of the soft-knee limiter and
        of the OUTPUT MAX stage, and that stage's true-peak estimate of its output (linear). */
    float getLimiterGainMeter() const noexcept { return limiter.getGainMeter(); }
    float getOutputStageGainMeter() const noexcept { return outputStage->getGainMeter(); }
    float getOutputStageTruePeak() const noexcept { return outputStage->getTruePeakMeter(); }
    /** Whether the last block ran the wet chain; fully bypassed it does not, and the readings above are old. */
    bool ranWetChain() const noexcept { return wetChainRan; }

private:
    static constexpr int numQualities = 4;
    static constexpr int secondaryIirEntry = 2, secondaryFirEntry = 5;
    static constexpr double switchFadeSeconds = 0.005;

    class CalibrationWorker;

    /** Audio thread, at the start of a block: takes on settings, updating the stages whose settings changed
        and starting the switch of a new Quality or Linear Phase; no allocation. */
    void applySettings();
    void setHarmonicsCalibrateWhenPreparing (bool shouldCalibrate) noexcept;
    /** The oversampler entries of the present Quality and Linear Phase. */
    void selectEntries() noexcept;
    /** The stages of the oversampled domain at the rate and block size of a Quality; again for a
        rate prepared before, nothing is allocated. */
    void prepareOversampledStages (int quality);
    void prepareOutputStage();
    /** Audio thread: runs the present Quality and Linear Phase from the next sample on: stages reset
        and re-tuned, the prepared oversamplers and FIRs selected; no allocation, no waiting. */
    void switchConfiguration();
    void updateProcessing();
    void updatePushProcessing();
    void applyStereoLink() noexcept;
    void computeLatency() noexcept;
    void ensureCapacity (int numSamples);
    void processOversampled (juce::dsp::AudioBlock<float> block) noexcept;
    void processShapers (juce::dsp::AudioBlock<float> block) noexcept;
    void processHarmonics (juce::dsp::AudioBlock<float> block) noexcept;
    /** Scales the block by constant times the product of the smoothed gains, in one pass. */
    static void applyGains (juce::dsp::AudioBlock<float>& block, float constant,
                            std::initializer_list<juce::SmoothedValue<float>*> gains) noexcept;
    static void writeAnalysis (SampleFIFO& fifo, const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    SPLBigEmulation dimension;
    LinearPhaseFiltering emphasisFilter, deEmphasisFilter;
    vedra::DryWetMixer<float> harmonicsMixer;
    SaturationProcessing::CharacterStages harmonics;
    vedra::ADAAWaveshaperPair shapers; // the hard clipper first, the arctangent second
    juce::SmoothedValue<float> shaperDrive { 1.0f }, shaperTrim { 1.0f };
    vedra::DryWetMixer<float> shaperMixer;
    juce::AudioBuffer<float> shaperScratch;
    SuperDynamics dynamics1, dynamics2;
    juce::SmoothedValue<float> makeupGain1 { 1.0f }, makeupGain2 { 1.0f }, limiterDrive { 1.0f };
    brickwall::LookaheadLimiter limiter;
    std::unique_ptr<brickwall::OutputStage> outputStage;
    vedra::Dither dither;
    vedra::DelayLine<float, vedra::Linear> dryDelay { 32768 }; // the linear-phase latency at 384 kHz
    std::array<vedra::Oversampling, numOversamplers> primaryOversamplers, secondaryOversamplers;

    Settings applied;
    juce::dsp::ProcessSpec storedSpec { 44100.0, 512, 2 };
    int primaryIndex = 1, secondaryIndex = 2;
    int preparedQuality = -1;
    bool preparedLinearPhase = false;
    bool heardSinceReset = false, rendersOffline = false, measuresCurvesOnSwitch = false;
    SwitchFade switchFade;
    std::unique_ptr<CalibrationWorker> calibrationWorker;
    int preparedBlockSize = 0;
    bool wetChainRan = false;
};
