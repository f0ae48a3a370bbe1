/*
 * Measures the effect base through a probe whose wet path adds 1, so that over a block of zeros
 * the output sample is the wet gain itself. Call counters on the probe show which paths and hooks
 * ran for a block. Each effect test builds its own fixture, changes power or mix, then processes
 * blocks and compares gains with the decibel ramp worked out by hand. The last test is separate
 * and checks that the allocation counter notices a heap allocation.
 */
#include <gtest/gtest.h>
#include "corvane_framework/dsp/MixableEffectBase.h"

namespace
{
/** Wet path adds 1 to every sample; the dry path counts its calls; the post hook counts too. */
class ProbeEffect : public corvane::MixableEffectBase
{
public:
    void initialize (const juce::dsp::ProcessSpec& processSpec) override { reserveBlock (static_cast<int> (processSpec.numChannels), static_cast<int> (processSpec.maximumBlockSize)); }
    void processBuffer (juce::AudioBuffer<float>& b) override
    {
        ++wetCalls;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::add (b.getWritePointer (ch), 1.0f, b.getNumSamples());
    }
    void processBufferDry (juce::AudioBuffer<float>&) override { ++dryCalls; }
    void postProcessBuffer (juce::AudioBuffer<float>&) override { ++postCalls; }
    int wetCalls = 0, dryCalls = 0, postCalls = 0;
};

struct Fixture
{
    explicit Fixture (double fs = 48000.0, int block = 512)
    {
        fx.prepareWetLevelSmoothers (2, fs);
        fx.setSampleRate (fs);
        fx.initialize ({ fs, static_cast<juce::uint32> (block), 2 });
        buffer.setSize (2, block);
    }

    /** Processes a block of zeros; returns the wet gain seen by each sample (the wet path adds 1). */
    std::vector<float> run (int n)
    {
        // The last argument lets the buffer keep its memory when it is already big enough. Old
        // samples may remain, so the clear below is needed for the output to equal the gain.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        fx.process (buffer.getArrayOfWritePointers(), 2, n);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
    }

    ProbeEffect fx;
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST (MixableEffectBase, PowerOffRampsOver35msThenRunsOnlyTheDryPath)
{
    Fixture f;
    f.run (64);
    EXPECT_EQ (f.fx.dryCalls, 0) << "fully on: the wet-only shortcut skips the dry path";

    f.fx.setIsPowered (false, false);
    // 35 ms at 48000 Hz is 1680 samples, and the fade covers 100 dB, so each step is about 0.0595
    // dB. The first gain is therefore about 0.9932.
    const auto gains = f.run (1680);
    EXPECT_NEAR (gains.front(), std::pow (10.0f, -100.0f / 1680.0f / 20.0f), 1e-5f) << "one dB step per sample";
    EXPECT_EQ (gains.back(), 0.0f) << "the 1680th step lands on -100 dB, silence";
    for (size_t i = 1; i < gains.size(); ++i)
        ASSERT_LE (gains[i], gains[i - 1]) << "monotonic fade at sample " << i;
    // The dry path is counted per block, not per sample: the whole fade ran in one call.
    EXPECT_EQ (f.fx.dryCalls, 1);

    const int wetBefore = f.fx.wetCalls, postBefore = f.fx.postCalls;
    f.run (64);
    EXPECT_EQ (f.fx.wetCalls, wetBefore) << "fully dry: no wet processing";
    EXPECT_EQ (f.fx.postCalls, postBefore) << "fully dry: no post hook";
    EXPECT_EQ (f.fx.dryCalls, 2);
}

TEST (MixableEffectBase, FullyDryCallbackFiresOncePerSwitchOff)
{
    Fixture f;
    int fired = 0;
    f.fx.onFullyDry = [&] { ++fired; };
    // With true as second argument the level jumps. A ramp of 1680 samples could not finish within
    // the 32 samples run here, and the callback would not fire.
    f.fx.setIsPowered (false, true);
    f.run (16);
    f.run (16);
    EXPECT_EQ (fired, 1);
}

TEST (MixableEffectBase, MixAndDryAtUnity)
{
    struct Case { const char* what; double mix; bool dryAtUnity; float wet, dry; };
    const Case cases[] = { { "half mix", 50.0, false, 0.5f, 0.5f },
                           { "additive half mix keeps dry at 1", 50.0, true, 0.5f, 1.0f },
                           { "additive full mix", 100.0, true, 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        Fixture f;
        f.fx.dryAtUnity = c.dryAtUnity;
        f.fx.setMix (c.mix, true);
        // Input 1 everywhere: out = (1 + 1) * wet + 1 * dry.
        f.buffer.setSize (2, 32);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (f.buffer.getWritePointer (ch), 1.0f, 32);
        // The fixture's run would clear the input, so process is called directly. Half mix gives 2
        // * 0.5 + 0.5 = 1.5, additive half mix 2 * 0.5 + 1 = 2, and additive full mix 2 + 1 = 3.
        f.fx.process (f.buffer.getArrayOfWritePointers(), 2, 32);
        EXPECT_NEAR (f.buffer.getSample (1, 31), 2.0f * c.wet + c.dry, 1e-4f) << c.what;
    }
}

TEST (MixableEffectBase, RampEndingInsideABlockIsExactThenConstant)
{
    Fixture f (48000.0, 2048);
    f.fx.setIsPowered (false, false);
    f.run (1000);
    // The first 1000 samples use up 1000 of the 1680 steps, leaving 680. These fall on indices 0
    // to 679, so index 678 is still just above silence and index 679 is the first exact zero.
    const auto gains = f.run (1000); // the ramp ends at sample 679 of this block
    EXPECT_GT (gains[678], 0.0f);
    for (size_t i = 679; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], 0.0f) << "sample " << i;
}

TEST (MixableEffectBase, PowerOnBeforeTheFadeEndsTurnsBackFromTheCurrentLevel)
{
    Fixture f;
    f.fx.setIsPowered (false, false);
    // After 400 steps the level is about -23.8 dB, a gain near 0.065. Restarting the rise from
    // silence or jumping to full level would each break one of the checks on up.front().
    const auto down = f.run (400);
    f.fx.setIsPowered (true, false);
    const auto up = f.run (1680);
    EXPECT_GT (up.front(), down.back()) << "rises from where the fade stood";
    EXPECT_LT (up.front(), 1.0f);
    EXPECT_FLOAT_EQ (up.back(), 1.0f);
}

#include "support/AllocationCounter.h"

TEST (AllocationCounter, SeesAnAllocationOnItsThread)
{
    PLUMORA_SKIP_WITHOUT_ALLOCATION_COUNTER();
    // The counter must exist before the vector, whose ten ints take a single heap block.
    plumora::test::AllocationCounter counter;
    std::vector<int> v (10);
    EXPECT_EQ (counter.getCount(), 1) << "the counter must be able to catch an allocation";
}
