#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/ImpulseResponse.h"

namespace
{
/** Channel 0 of the chain's response to a small impulse (the chain is linear at this level). */
plumora::test::ImpulseResponse measureImpulse (CorvaneAudioProcessor& p, float height, int totalSamples, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> response;
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        buffer.clear();
        if (start == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 0, height);
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            response.push_back (buffer.getSample (0, i) / height);
    }
    return plumora::test::ImpulseResponse (std::move (response));
}
} // namespace

TEST (EffectLatency, TheMeasuredDelayIsTheReportedLatency)
{
    int bs1770Latency = 0;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int quality = 0; quality < 4; ++quality)
            for (bool linearPhase : { false, true })
                for (bool precise : { false, true })
                {
                    CorvaneAudioProcessor p;
                    auto& registry = p.getParameterManager();
                    registry.setValue (ParamIDs::quality, static_cast<float> (quality));
                    registry.setValue (ParamIDs::linearPhase, linearPhase ? 1.0f : 0.0f);
                    registry.setValue (ParamIDs::truePeak, precise ? 1.0f : 0.0f);
                    p.prepareToPlay (rate, 512);
                    juce::AudioBuffer<float> settle (2, 512);
                    settle.clear();
                    juce::MidiBuffer midi;
                    p.processBlock (settle, midi); // the first block applies the settings
                    p.prepareToPlay (rate, 512);  // and a host re-prepares when the latency changes
                    const int reported = p.getLatencySamples();
                    const auto ir = measureImpulse (p, 0.05f, 8192, 512);
                    const auto what = juce::String (p.getEffect().latencySamples) + " (peak " + juce::String (ir.peakIndex()) + ") at " + juce::String (rate) + " Hz, quality " + juce::String (quality) + (linearPhase ? ", linear phase" : "") + (precise ? ", precise true peak" : "");
                    // The precise estimate's longer filter takes its delay from the look-ahead.
                    if (! precise)
                        bs1770Latency = reported;
                    EXPECT_EQ (reported, bs1770Latency) << "the true-peak mode leaves the latency as it is; " << what;

                    if (linearPhase)
                        EXPECT_EQ (ir.peakIndex(), reported) << "linear-phase stages are symmetric: the peak is the delay; " << what;
                    // Without linear phase the emphasis, focus and band-limiting filters are minimum-phase
                    // and count no latency, and the waveshapers add a quarter sample at the primary rate:
                    // their small group delay puts the peak at most a few samples after the report.
                    EXPECT_GE (ir.peakIndex(), reported) << what;
                    EXPECT_LE (ir.peakIndex(), reported + 3) << what;
                }
}
