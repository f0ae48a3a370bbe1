/*
 * Turns the figures gathered during a run into the text shown to the user. The format method
 * builds a list of lines from the struct's fields, lines up the input and output loudness in two
 * columns with the help of figure, and takes the speed from getRealTimeFactor. Nothing is measured
 * or changed here.
 */
#include "RenderReport.h"
#include <cmath>

namespace plumora::render
{
namespace
{
// One table cell, right-aligned in 12 characters: -14.04 with "LUFS" gives "-14.0 LUFS" after two
// spaces. Longer text is not cut and would push the columns apart.
juce::String figure (double value, const char* unit)
{
    const auto number = std::isfinite (value) ? juce::String (value, 1) : juce::String (value < 0 ? "-inf" : "inf");
    return (number + " " + unit).paddedLeft (' ', 12);
}
} // namespace

double RenderReport::getRealTimeFactor() const noexcept
{
    // Zero marks a speed that cannot be given, and format tests for it. Otherwise 480000 samples
    // at 48000 Hz are 10 s, and 0.5 s of processing gives 20.
    if (processingSeconds <= 0.0 || sampleRate <= 0.0)
        return 0.0;
    return ((double) numSamples / sampleRate) / processingSeconds;
}

juce::String RenderReport::format() const
{
    const double seconds = sampleRate > 0.0 ? (double) numSamples / sampleRate : 0.0;
    juce::StringArray lines;
    lines.add ("Plumora render: " + source + " (" + juce::String (seconds, 1) + " s, " + juce::String (sampleRate, 0) + " Hz, "
               + (numChannels == 1 ? "mono" : "stereo") + ")" + (destination.isEmpty() ? juce::String (", report only") : " -> " + destination));
    // The widths 18, 12 and 12 must match those in row and figure, or the headings drift off their
    // columns.
    lines.add (juce::String().paddedRight (' ', 18) + juce::String ("Input").paddedLeft (' ', 12) + juce::String ("Output").paddedLeft (' ', 12));

    const auto row = [&] (const char* name, double in, double out, const char* unit)
    { lines.add (juce::String (name).paddedRight (' ', 18) + figure (in, unit) + figure (out, unit)); };
    row ("Integrated", input.integratedLufs, output.integratedLufs, "LUFS");
    row ("Loudness range", input.loudnessRangeLu, output.loudnessRangeLu, "LU");
    row ("True peak", input.truePeakDbtp, output.truePeakDbtp, "dBTP");
    row ("Sample peak", input.samplePeakDbfs, output.samplePeakDbfs, "dBFS");

    lines.add ("Latency: " + juce::String (latencySamples) + " samples ("
               + juce::String (sampleRate > 0.0 ? 1000.0 * latencySamples / sampleRate : 0.0, 2) + " ms), removed");
    const double factor = getRealTimeFactor();
    lines.add ("Speed: " + (factor > 0.0 ? juce::String (factor, 1) + "x real time" : juce::String ("not measurable (too short)")));
    if (clippedAtBits > 0)
        lines.add ("Warning: the output peaks above 0 dBFS and was clipped in the " + juce::String (clippedAtBits)
                   + "-bit file; --bits 32 keeps it whole");
    for (const auto& warning : warnings)
        lines.add ("Warning: " + warning);
    return lines.joinIntoString ("\n") + "\n";
}
} // namespace plumora::render
