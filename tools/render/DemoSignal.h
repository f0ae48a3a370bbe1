#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace plumora::render
{
/** The built-in demo: a deterministic, music-like stereo loop (drums, bass, chords) synthesised in
    code, so the renderer can show what the processor does without any audio file. */
class DemoSignal
{
public:
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr double lengthSeconds = 10.0;

    /** Two channels of `lengthSeconds` at `sampleRate`; the same samples on every call, peaking at -1 dBFS. */
    static juce::AudioBuffer<float> synthesise (double sampleRate = defaultSampleRate);
};
} // namespace plumora::render
