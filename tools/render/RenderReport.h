#pragma once

#include "LoudnessMeter.h"
#include <juce_core/juce_core.h>

namespace plumora::render
{
/** What the renderer tells the user after a run: where the audio came from and went, the loudness
    of input and output, the latency removed and the speed. */
struct RenderReport
{
    juce::String source;            // file name, or "built-in demo"
    juce::String destination;       // file name, or empty for report only
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    LoudnessFigures input, output;
    int latencySamples = 0;
    double processingSeconds = 0.0;
    int clippedAtBits = 0;          // the output went beyond full scale and was clipped in an integer file of these bits; 0: not
    juce::StringArray warnings;     // further lines, e.g. about a truncated input

    /** Audio seconds processed per second of processing; 0 when nothing was timed. */
    double getRealTimeFactor() const noexcept;

    /** The report as printed, one item per line. */
    juce::String format() const;
};
} // namespace plumora::render
