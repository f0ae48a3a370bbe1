#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <optional>

namespace plumora::render
{
/** Writes a WAV file block by block so that the target is either left as it was or replaced by a
    complete file: the audio goes to a temporary file beside the target, is read back when finished,
    and only then renamed over it. A writer destroyed before finish() leaves nothing behind.
    Integer samples are scaled by 2^(bits - 1) and clipped to the word, so a sample read from a file
    of the same depth is written back bit for bit. One thread at a time. */
class SafeWavWriter
{
public:
    static constexpr int floatBits = 32;    // 32 means float samples; 16 and 24 are integers

    /** `bitsPerSample`: 16, 24 or floatBits. */
    SafeWavWriter (const juce::File& target, int bitsPerSample);
    ~SafeWavWriter();
    SafeWavWriter (const SafeWavWriter&) = delete;
    SafeWavWriter& operator= (const SafeWavWriter&) = delete;

    /** Checks, before any work is done, that the target can be written: a .wav name, not a folder,
        not read-only, in an existing folder that takes new files. */
    juce::Result checkWritable() const;

    /** Starts the temporary file for `numChannels` at `sampleRate`. */
    juce::Result open (int numChannels, double sampleRate);

    /** Appends samples [start, start + numSamples) of every channel of `audio`. */
    juce::Result append (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    /** Completes the file, checks it holds every sample appended and renames it over the target. */
    juce::Result finish();

    /** Samples beyond full scale (or not a number) that an integer file clipped (never for float). */
    juce::int64 getClippedSamples() const noexcept { return clippedSamples; }
    int getBitsPerSample() const noexcept { return bits; }
    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::Result fail (const juce::String& why);

    juce::File target;
    int bits;
    int channels = 0;
    juce::int64 samplesWritten = 0, clippedSamples = 0;
    std::optional<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr;   // owned by the writer
    juce::HeapBlock<int> words;             // one block of integer samples per channel
    int wordsPerChannel = 0;
};
} // namespace plumora::render
