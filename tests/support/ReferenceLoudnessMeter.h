#pragma once

#include <ebur128.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace plumora::test
{
/** libebur128, the independent loudness reference of the tests. Channels use its default map
    (for five channels: L, R, C, Ls, Rs, so channels 3 and 4 are weighted 1.41). */
class ReferenceLoudnessMeter
{
public:
    ReferenceLoudnessMeter (int numChannels, double sampleRate);
    ~ReferenceLoudnessMeter();
    ReferenceLoudnessMeter (const ReferenceLoudnessMeter&) = delete;
    ReferenceLoudnessMeter& operator= (const ReferenceLoudnessMeter&) = delete;

    /** Feeds samples [start, start + numSamples) of every channel of the buffer. */
    void addFrames (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Loudness of the last 400 ms fed, in LUFS. */
    double getMomentaryLufs() const;

    /** Gated integrated loudness of everything fed, in LUFS. */
    double getIntegratedLufs() const;

    /** Integrated loudness of a whole buffer (the usual way to compare two stationary signals). */
    static double integratedLufs (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Scales each channel so that, measured alone, it has the integrated loudness lufs. */
    static void normaliseEachChannel (juce::AudioBuffer<float>& buffer, double sampleRate, double lufs);

private:
    ebur128_state* state = nullptr;
    int numChannels;
};
} // namespace plumora::test
