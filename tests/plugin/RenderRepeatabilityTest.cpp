#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/StressSignals.h"

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

const Settings linearPhaseSettings { { ParamIDs::linearPhase, 1.0f }, { ParamIDs::push, 50.0f }, { ParamIDs::harmonics, 30.0f },
                                     { ParamIDs::harmonicsType, 1.0f }, { ParamIDs::focus, 70.0f }, { ParamIDs::dimension, 30.0f } };

/** Renders the signal in blocks of blockSize. As the offline renderer does, the settings are made
    after prepareToPlay (they reach the chain with the first block); as a live host restoring a
    session does, before it. */
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize, bool offline, const Settings& settings,
                                 double rate = 48000.0)
{
    CorvaneAudioProcessor processor;
    auto apply = [&] {
        for (const auto& [id, value] : settings)
            processor.getParameterManager().setValue (id, value);
    };
    processor.setNonRealtime (offline);
    if (! offline)
        apply();
    processor.prepareToPlay (rate, blockSize);
    if (offline)
        apply();

    auto out = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, out.getNumSamples() - start));
        processor.processBlock (view, midi);
    }
    return out;
}

double largestDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return juce::Decibels::gainToDecibels (worst, -300.0f);
}
} // namespace

TEST (RenderRepeatability, LinearPhaseGivesTheSameOutputOnEveryRun)
{
    const auto music = plumora::test::StressSignals::musicLike (24000, 48000.0, 3);
    for (bool offline : { true, false })
        for (int block : { 7, 512 })
            EXPECT_LT (largestDifferenceDb (render (music, block, offline, linearPhaseSettings),
                                            render (music, block, offline, linearPhaseSettings)), -130.0)
                << "block " << block << (offline ? ", offline" : "");
}


TEST (RenderRepeatability, LinearPhaseGivesTheSameOutputAtEveryBlockSize)
{
    // Half a second of music. Live, the settings are in place before prepareToPlay, so that every
    // block runs the final FIR; block 1 is slow through the whole chain, so only at Good, and
    // Pristine checks the longest FIRs and the largest partitions. Offline, Linear Phase and a new
    // Quality arrive with the first block, which must already run the final filter at its rate.
    const auto music = plumora::test::StressSignals::musicLike (24000, 48000.0, 5);
    struct Case { float quality; bool offline; std::vector<int> blocks; };
    const Case cases[] = { { 1.0f, false, { 1, 7, 64, 4096, 8192 } }, { 3.0f, false, { 7, 8192 } }, { 0.0f, true, { 7, 4096 } },
                           { 2.0f, true, { 64, 8192 } } };
    for (const auto& c : cases)
    {
        auto settings = linearPhaseSettings;
        settings.push_back ({ ParamIDs::quality, c.quality });
        const auto reference = render (music, 512, c.offline, settings);
        for (int block : c.blocks)
            EXPECT_LT (largestDifferenceDb (render (music, block, c.offline, settings), reference), -130.0)
                << "Quality " << c.quality << (c.offline ? " offline" : "") << ", block " << block << " against block 512";
    }
}
