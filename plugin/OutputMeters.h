#pragma once

#include <array>
#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

#include "vedra/metering/ProgramLoudness.h"

/** What the meters of the editor show, measured on the audio thread and handed over without locks
    or allocation: per stretch of about 10 ms a reading (the lowest gain of each limiting stage, the
    largest true-peak estimate and sample peak of the output) into a single-writer single-reader ring,
    and the programme loudness (momentary, short-term, integrated, range) as atomics. A reset of the
    loudness is asked for from the editor and done by the next block. */
class OutputMeters
{
public:
    struct Reading
    {
        float limiterGain = 1.0f, outputStageGain = 1.0f; // lowest applied gain, linear
        float truePeak = 0.0f, samplePeak = 0.0f;         // linear
        float seconds = 0.0f;                             // the stretch of audio it covers
    };

    /** Message thread, before processing. */
    void prepare (double sampleRate, int numChannels);

    //== Audio thread ==
    /** Measures a block of the final output, with the stages' meters for it; never allocates. */
    void process (const juce::AudioBuffer<float>& output, int numChannels, float limiterGain, float outputStageGain,
                  float truePeak) noexcept;

    //== Editor (one reader) ==
    /** Takes up to maxReadings readings in order into dest; returns how many. */
    int pop (Reading* dest, int maxReadings) noexcept;
    float getMomentaryLoudness() const noexcept { return momentary.load (std::memory_order_relaxed); }
    float getShortTermLoudness() const noexcept { return shortTerm.load (std::memory_order_relaxed); }
    float getIntegratedLoudness() const noexcept { return integrated.load (std::memory_order_relaxed); }
    float getLoudnessRange() const noexcept { return range.load (std::memory_order_relaxed); }
    /** Restarts the integrated loudness and the range at the next block. Any thread. */
    void requestLoudnessReset() noexcept { resetRequest.store (true); }

    static constexpr int capacity = 512;

private:
    void publish() noexcept;

    vedra::ProgramLoudness loudness;
    std::array<Reading, capacity> ring {};
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
    Reading pending;
    int pendingSamples = 0, stretchSamples = 480;
    double sampleRate = 48000.0;
    std::atomic<float> momentary { vedra::ProgramLoudness::silenceLufs }, shortTerm { vedra::ProgramLoudness::silenceLufs },
        integrated { vedra::ProgramLoudness::silenceLufs }, range { 0.0f };
    std::atomic<bool> resetRequest { false };
};
