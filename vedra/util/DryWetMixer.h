#pragma once

#include "vedra/util/DelayLine.h"
#include "vedra/util/LinearSmoothedValue.h"
#include "vedra/util/LogSmoothedValue.h"

#include <optional>

namespace vedra
{
/** Mixes a processed (wet) block against the dry block pushed before processing, with smoothed gains
    derived from the wet proportion by one of eight mixing rules. Two channels. Audio thread only;
    pushDrySamples and mixWetSamples never allocate. */
template <typename SampleType>
class DryWetMixer
{
public:
    /** Mixing rules: the (wet, dry) gains for a wet proportion m. */
    enum MixingRule
    {
        linear = 0,           // m, 1 - m
        balanced,             // 2 min (m, 0.5), 2 min (1 - m, 0.5)
        sin3dB,               // sin (m pi/2), sin ((1 - m) pi/2)
        sin4p5dB,             // the sin3dB gains to the power 1.5
        sin6dB,               // the sin3dB gains squared
        squareRoot3dB,        // sqrt (m), sqrt (1 - m)
        squareRoot4p5dB,      // the squareRoot3dB gains to the power 1.5
        sin3p6dB              // the sin3dB gains to the power 1.2
    };

    DryWetMixer();

    /** Allocates the dry buffer for 2 channels of maximumBlockSize samples, then snaps the gains. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Snaps the four gains to their targets (0.05 s ramps at the prepared rate) and clears the dry delay. */
    void reset();

    /** Wet proportion 0..1 (1 at construction); the gains ramp to the new values over 0.05 s. */
    void setWetMixProportion (SampleType newWetProportion) noexcept;

    /** One of the eight MixingRule values (0..7; others are ignored). */
    void setMixingRule (int newRule) noexcept;

    /** Selects the curved (logarithmic-progress) gain ramps instead of the linear ones. */
    void setUsingCurvedSmoothing (bool shouldUseCurvedSmoothing) noexcept { curvedSmoothing = shouldUseCurvedSmoothing; }

    /** Stores up to 2 channels and the prepared block size of the dry signal. */
    void pushDrySamples (const juce::dsp::AudioBlock<const SampleType>& dry) noexcept;

    /** Scales the wet block and the stored dry block by their gains and adds the dry into the wet. */
    void mixWetSamples (const juce::dsp::AudioBlock<SampleType>& wet) noexcept;

    /** The (wet, dry) gains mixWetSamples applies to every sample while neither ramps (the dry path has no
        delay), for a caller that mixes by them itself; nothing while they ramp. */
    std::optional<std::pair<SampleType, SampleType>> getSteadyGains() const noexcept;

    /** The (wet, dry) gain targets of a rule at wet proportion m. */
    static std::pair<SampleType, SampleType> getGainsForRule (int rule, SampleType m) noexcept;

private:
    void update() noexcept;

    static constexpr double rampSeconds = 0.05;
    static constexpr int numChannels = 2;

    LinearSmoothedValue<SampleType> dryGain, wetGain;
    LogSmoothedValue<SampleType> dryGainCurved, wetGainCurved;
    DelayLine<SampleType, Thiran> dryDelay { 0 };
    juce::AudioBuffer<SampleType> dryBuffer;
    SampleType mix = 1;
    int rule = linear;
    bool curvedSmoothing = false;
    double sampleRate = 44100.0;
};
} // namespace vedra
