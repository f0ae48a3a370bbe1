#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <vector>

namespace plumora::test
{
/** Integer sample codes of a file, channel by channel, as the file stores them (not scaled). */
struct SampleCodes
{
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<int>> channels;
};

/** Writes `codes` as an integer WAV file of their bit depth; false when it cannot. */
bool writeWavCodes (const juce::File& file, const SampleCodes& codes);

/** Reads an integer WAV file's codes; empty channels when it cannot. */
SampleCodes readWavCodes (const juce::File& file);

/** Every frame of a WAV, AIFF or FLAC file as floats, or the first `frames` (silence past the end); empty when unreadable. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, int frames = -1, unsigned int* bitsPerSample = nullptr);

/** Deterministic white noise over the whole range of `bits`-bit codes, both extremes included. */
SampleCodes makeNoiseCodes (int bits, double sampleRate, int channels, int frames, juce::int64 seed);
} // namespace plumora::test
