#include <gtest/gtest.h>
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
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int quality = 0; quality < 4; ++quality)
            for (bool linearPhase : { false, true })
            {
                CorvaneAudioProcessor p;
                auto& registry = p.getParameterManager();
                registry.setValue ("quality", static_cast<float> (quality));
                registry.setValue ("linearphase", linearPhase ? 1.0f : 0.0f);
                p.prepareToPlay (rate, 512);
                juce::AudioBuffer<float> settle (2, 512);
                settle.clear();
                juce::MidiBuffer midi;
                p.processBlock (settle, midi); // the first block applies the settings
                p.prepareToPlay (rate, 512);  // and a host re-prepares when the latency changes
                const int reported = p.getLatencySamples();
                const auto ir = measureImpulse (p, 0.05f, 8192, 512);
                const auto what = juce::String (p.getEffect().latencySamples) + " (peak " + juce::String (ir.peakIndex()) + ") at " + juce::String (rate) + " Hz, quality " + juce::String (quality) + (linearPhase ? ", linear phase" : "");

                if (linearPhase)
                    EXPECT_EQ (ir.peakIndex(), reported) << "linear-phase stages are symmetric: the peak is the delay; " << what;
                // A minimum-phase response peaks a little after its low-frequency delay, and the
                // waveshapers add a quarter sample at the primary rate, so the peak may fall one later.
                EXPECT_GE (ir.peakIndex(), reported) << what;
                EXPECT_LE (ir.peakIndex(), reported + 1) << what;
            }
}
