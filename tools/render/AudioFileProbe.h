#pragma once

#include <juce_core/juce_core.h>

namespace plumora::render
{
/** An audio file as its bytes show it. */
struct AudioFileFacts
{
    juce::String format;            // "WAV", "AIFF" or "FLAC"
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    juce::int64 framesDeclared = 0; // what the header claims
    juce::int64 framesHeld = 0;     // what the file really holds, at most framesDeclared

    bool isTruncated() const noexcept { return framesHeld < framesDeclared; }
};

/** Checks a WAV, AIFF or FLAC file before any decoder reads it: the chunks and blocks must lie
    inside the file and come in an order a reader can follow, and the layout must be one JUCE's
    readers decode correctly (mono or stereo; 8, 16, 24 or 32-bit integers or 32-bit floats; a
    stated length). The frames held come from the file's size (WAV, AIFF) or from decoding the
    stream once (FLAC), never from the header alone, so a lying header cannot make the work, the
    memory or the output larger than the file. Any thread; memory does not grow with the file. */
struct AudioFileProbe
{
    /** Fills `facts`; on failure a one-line reason (without the file name) and `facts` unspecified. */
    static juce::Result inspect (const juce::File& file, AudioFileFacts& facts);

    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
};
} // namespace plumora::render
