/*
 * Drives the offline renderer with a pass-through processor of known delay, so a correct render
 * equals its input sample for sample. Input comes from a noise buffer behind an audio source, and
 * the renderer's callbacks collect what is read, what is written and the progress. The callbacks
 * have to be set before the render call, since the tests judge by what these gathered during it.
 * Besides latency compensation, the tests cover parameter changes ahead of the first block, an
 * output that fails midway and a channel count that is refused.
 */
#include "PassThroughProcessor.h"
#include "plugin/ParamIDs.h"
#include "tools/render/OfflineRenderer.h"
#include <gtest/gtest.h>

using plumora::render::OfflineRenderer;
using plumora::test::PassThroughProcessor;

namespace
{
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> makeNoise (int channels, int samples)
{
    // A fixed seed repeats the same noise on each run, and noise makes an offset of even one
    // sample show up as a difference.
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (1234);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

/** Renders with `renderer` and gathers what it hands on. */
juce::AudioBuffer<float> renderWhole (OfflineRenderer& renderer, juce::AudioProcessor& processor, juce::PositionableAudioSource& source,
                                      int channels, int samples, int blockSize, OfflineRenderer::Result& result,
                                      const std::vector<plumora::render::ParameterAssignment>& assignments = {})
{
    juce::AudioBuffer<float> output (channels, 0);
    // Replaces any output callback set by the caller, while its input and progress callbacks stay
    // in force.
    renderer.onOutputBlock = [&] (const juce::AudioBuffer<float>& block, int start, int n)
    {
        const int at = output.getNumSamples();
        // The buffer grows by n samples, and `true` keeps what was gathered so far; without it the
        // earlier blocks would be lost. The range starts at `start`, which need not be 0, as the
        // renderer may hand on only part of a block.
        output.setSize (channels, at + n, true);
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, at, block, ch, start, n);
        return juce::Result::ok();
    };
    const auto r = renderer.render (processor, source, channels, samples, sampleRate, blockSize, assignments, result);
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    return output;
}

/** Largest absolute difference between two equally shaped buffers. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The shape of `a` sets the loops, so `b` must be at least as large. Callers assert the sample
    // count first.
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}
} // namespace

TEST (OfflineRenderer, OutputOfADelayingPassThroughNullsAgainstTheInput)
{
    struct Case
    {
        const char* what;
        int channels, samples, blockSize, delay, latencyBeforeFirstBlock;
    };
    // In the second case 10007 = 19 * 512 + 279, so the last block is partial, and 333 more
    // samples must be run through to bring out the delayed end. The last two cases announce 0 or
    // 900 samples before the first block but really delay by 700 or 10.
    const Case cases[] = {
        { "no latency", 2, 10000, 512, 0, -1 },
        { "latency, length not a multiple of the block", 2, 10007, 512, 333, -1 },
        { "latency longer than a block", 2, 5000, 64, 1000, -1 },
        { "single-sample blocks", 2, 777, 1, 17, -1 },
        { "block longer than the whole input", 2, 300, 4096, 5, -1 },
        { "mono", 1, 4000, 100, 64, -1 },
        { "latency reported only once the first block ran", 2, 6000, 256, 700, 0 },
        { "latency shrinking after the first block", 2, 6000, 256, 10, 900 },
    };
    for (const auto& c : cases)
    {
        auto input = makeNoise (c.channels, c.samples);
        // `false` means that the source refers to the samples of `input` without copying them, so
        // the buffer has to outlive the source.
        juce::MemoryAudioSource source (input, false);
        PassThroughProcessor processor (c.delay, c.latencyBeforeFirstBlock);
        OfflineRenderer renderer;
        OfflineRenderer::Result result;

        const auto output = renderWhole (renderer, processor, source, c.channels, c.samples, c.blockSize, result);
        // The latency that counts is the real delay, even where a different one was reported
        // before the first block.
        EXPECT_EQ (result.latencySamples, c.delay) << c.what;
        ASSERT_EQ (output.getNumSamples(), c.samples) << c.what;
        EXPECT_EQ (maxDifference (output, input), 0.0f) << c.what << ": output does not line up with the input";
    }
}

TEST (OfflineRenderer, FeedsEveryInputSampleOnceAndReportsProgressToTheEnd)
{
    auto input = makeNoise (2, 3000);
    juce::MemoryAudioSource source (input, false);
    PassThroughProcessor processor (200);
    OfflineRenderer renderer;
    juce::AudioBuffer<float> seen (2, 0);
    renderer.onInputBlock = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        const int start = seen.getNumSamples();
        // Only `n` samples of each block are gathered. The total must come to 3000, so the extra
        // run that flushes the delay of 200 must not be reported as input.
        seen.setSize (2, start + n, true);
        for (int ch = 0; ch < 2; ++ch)
            seen.copyFrom (ch, start, block, ch, 0, n);
    };
    double lastFraction = 0.0;
    bool monotonic = true;
    // Equal fractions in a row are accepted, a step back is not, and the last one must be exactly
    // 1.
    renderer.onProgress = [&] (double f) { monotonic = monotonic && f >= lastFraction; lastFraction = f; };

    OfflineRenderer::Result result;
    renderWhole (renderer, processor, source, 2, 3000, 512, result);
    ASSERT_EQ (seen.getNumSamples(), 3000);
    EXPECT_EQ (maxDifference (seen, input), 0.0f);
    EXPECT_TRUE (monotonic);
    EXPECT_EQ (lastFraction, 1.0);
}

TEST (OfflineRenderer, AppliesParameterChangesBeforeTheFirstBlock)
{
    auto input = makeNoise (2, 1000);
    juce::MemoryAudioSource source (input, false);
    PassThroughProcessor processor;
    plumora::render::ParameterAssignment warm;
    ASSERT_TRUE (plumora::render::ParameterAssignment::resolve (processor, ParamIDs::harmonicsType, "WARM", warm).wasOk());

    OfflineRenderer renderer;
    // Stays at -1 if no input block arrives before the first one is processed, so the check below
    // also fails when the callback comes too late.
    int indexAtFirstBlock = -1;
    renderer.onInputBlock = [&] (const juce::AudioBuffer<float>&, int)
    {
        if (processor.blocksProcessed == 0)
            indexAtFirstBlock = processor.harmonicsType->getIndex();
    };
    OfflineRenderer::Result result;
    renderWhole (renderer, processor, source, 2, 1000, 256, result, { warm });
    // WARM is the third of GRIT, PURE and WARM, hence index 2.
    EXPECT_EQ (indexAtFirstBlock, 2);
}

TEST (OfflineRenderer, AFailingOutputStopsTheRenderWithItsReason)
{
    auto input = makeNoise (2, 100000);
    juce::MemoryAudioSource source (input, false);
    PassThroughProcessor processor (100);
    OfflineRenderer renderer;
    int blocksRead = 0, blocksWritten = 0;
    renderer.onInputBlock = [&] (const juce::AudioBuffer<float>&, int) { ++blocksRead; };
    renderer.onOutputBlock = [&] (const juce::AudioBuffer<float>&, int, int)
    { return ++blocksWritten == 3 ? juce::Result::fail ("disk full") : juce::Result::ok(); };
    OfflineRenderer::Result result;
    // Called directly because `renderWhole` expects success and would replace the failing
    // callback.
    const auto r = renderer.render (processor, source, 2, 100000, sampleRate, 1000, {}, result);
    EXPECT_EQ (r.getErrorMessage(), "disk full");
    EXPECT_EQ (blocksWritten, 3);
    // The whole input would take 100 blocks. Two reads beyond the third write are allowed, since
    // the delay of 100 samples lets reading run ahead of writing.
    EXPECT_LE (blocksRead, 5) << "the render went on after the output failed";
}

TEST (OfflineRenderer, RefusesALayoutTheProcessorDoesNotTake)
{
    juce::AudioBuffer<float> input (2, 100);
    input.clear();
    juce::MemoryAudioSource source (input, false);
    PassThroughProcessor processor;
    OfflineRenderer::Result result;
    // Three channels are asked for on purpose; the refusal has to name that layout.
    const auto r = OfflineRenderer().render (processor, source, 3, 100, sampleRate, 64, {}, result);
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("3-channel")) << r.getErrorMessage();
}
