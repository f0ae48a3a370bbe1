#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <vector>

namespace plumora::render
{
/** The loudness figures of one signal (EBU R128 / ITU-R BS.1770). Silence gives -infinity. */
struct LoudnessFigures
{
    double integratedLufs = 0.0;
    double loudnessRangeLu = 0.0;
    double truePeakDbtp = 0.0;
    double samplePeakDbfs = 0.0;
};

/** Measures a signal fed block by block, through libebur128 (the reference implementation of
    EBU R128 loudness, loudness range and true peak). */
class LoudnessMeter
{
public:
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    enum class Mode
    {
        full,           // every figure (the loudness range keeps 3 s of audio: 2.3 MB at 48 kHz stereo)
        integratedOnly  // integrated loudness alone (keeps 400 ms: 0.3 MB), for measuring several signals as one
    };

    /** Starts a new measurement of `numChannels` (1 or 2) at `sampleRate`; false if libebur128 refuses it. */
    bool prepare (int numChannels, double sampleRate, Mode mode = Mode::full);

    /** Adds samples [start, start + numSamples) of the first channels of `buffer`. */
    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    /** The figures of everything added since prepare. */
    LoudnessFigures getFigures() const;

    /** The integrated loudness of all the meters' signals measured as one programme (gated over
        all of them together, as an album is measured); -infinity for silence or no meters. */
    static double getIntegratedLufsOfAll (const std::vector<const LoudnessMeter*>& meters);

private:
    struct State;   // libebur128's measurement, kept out of this header
    std::unique_ptr<State> state;
    int channels = 0;
    std::vector<float> interleaved;
};
} // namespace plumora::render
