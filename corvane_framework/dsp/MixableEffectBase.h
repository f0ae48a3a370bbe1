#pragma once

#include <juce_dsp/juce_dsp.h>

namespace corvane
{
/** Base of an effect that fades between its processed (wet) and unprocessed (dry) signal and can be
    switched off without a click. Levels are smoothed in dB, so a fade is exponential; -100 dB is silence.
    Audio thread only, apart from construction. */
class MixableEffectBase
{
public:
    MixableEffectBase() = default;
    virtual ~MixableEffectBase() = default;

    /** Wet amount in percent (0..100) scaled by the power state; jump skips the ramp. */
    virtual void setMix (double mixPercent, bool jump);
    /** Switches the effect on or off with a cross-fade of rampSeconds (none when jump). */
    virtual void setIsPowered (bool powered, bool jump);

    virtual void initialize (const juce::dsp::ProcessSpec& processSpec) = 0;
    /** The wet processing, in place. */
    virtual void processBuffer (juce::AudioBuffer<float>& buffer) = 0;
    /** The dry path (a latency-matching delay, for example); also run on the whole block when fully dry. */
    virtual void processBufferDry (juce::AudioBuffer<float>&) {}
    /** Runs before the dry copy is taken, so it acts on both paths. */
    virtual void preProcessBuffer (juce::AudioBuffer<float>&) {}
    /** Runs after wet and dry are mixed; skipped while fully dry. */
    virtual void postProcessBuffer (juce::AudioBuffer<float>&) {}

    /** Processes c channels of n samples in place: pre-hook, dry copy, wet, dry, mix, post-hook. */
    void process (float* const* channels, int numChannels, int numSamples);

    /** Sizes the per-channel wet-level smoothers: ramp floor(rampSeconds * fs) samples, jumping to target.
        Allocates: call it outside the audio callback (or in a re-preparation). */
    void prepareWetLevelSmoothers (int numChannels, double sampleRate);

    /** Any thread (the analysers read it while the audio thread runs). */
    double getSampleRate() const noexcept { return sampleRate.load(); }
    void setSampleRate (double newRate) noexcept { sampleRate.store (newRate); }
    bool getIsPowered() const noexcept { return isPowered; }
    double getMixPercent() const noexcept { return mixPercent; }
    /** Current wet level of channel 0 in dB. */
    float getWetLevelDb() const noexcept;

    double rampSeconds = 0.035;
    bool dryAtUnity = false;
    bool alwaysMix = false;
    bool alwaysProcess = false;
    /** Called once when the effect becomes fully dry after being switched off. */
    std::function<void()> onFullyDry;

protected:
    /** Reserves the dry copy and gain curves for blocks of up to maxBlockSize samples. */
    void reserveBlock (int numChannels, int maxBlockSize);

private:
    void fillGainCurves (int numSamples) noexcept;

    juce::AudioBuffer<float> dryBuffer;
    bool isPowered = true;
    double mixPercent = 100.0;
    std::atomic<double> sampleRate { 0.0 };
    bool resetPending = false;
    std::vector<juce::SmoothedValue<float>> wetLevelSmoothers;
    std::vector<float> dryGains, wetGains;
};

/** Adapts a juce::dsp processor to the mixable base; the processor is the wet path. */
template <typename Processor>
class MixableProcessorWrapper : public MixableEffectBase
{
public:
    void initialize (const juce::dsp::ProcessSpec& processSpec) override
    {
        processor.prepare (processSpec);
        reserveBlock (static_cast<int> (processSpec.numChannels), static_cast<int> (processSpec.maximumBlockSize));
    }

    void processBuffer (juce::AudioBuffer<float>& buffer) override
    {
        if (buffer.getNumSamples() == 0)
            return; // juce::dsp processors expect at least one sample
        juce::dsp::AudioBlock<float> block (buffer);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    Processor processor;
};
} // namespace corvane
