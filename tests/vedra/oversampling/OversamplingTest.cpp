/*
 * Compares the project's oversampler with juce::dsp::Oversampling and then checks latency, edge
 * cases and block independence on its own. An oversampler is set up by clearing and adding stages,
 * choosing integer latency and calling initProcessing with the largest block; after that each
 * block goes up, may be changed in place at the raised rate and comes back down into the same
 * block. The way down gets no raised signal as an argument: it reads the oversampler's own buffer,
 * the one the way up returned. Up and down therefore belong in pairs, with one block length for
 * both.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "support/AllocationCounter.h"
#include "support/ImpulseResponse.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/oversampling/Oversampling.h"

namespace
{
constexpr double fs = 48000.0;
constexpr float transitionWidth = 0.05f;

/** One entry of the effect's oversampler arrays: 0 pass-through, 1..3 IIR stages (integer latency),
    4..6 FIR stages. */
struct Entry
{
    int index;
    float upDb, downDb;

    // Entries 4 to 6 reuse the counts 1 to 3: entry 6 has 3 stages and so a factor of 8, and entry
    // 0 has none.
    int numStages() const { return index <= 3 ? index : index - 3; }
    bool isIIR() const { return index >= 1 && index <= 3; }
    std::string name() const
    {
        return "entry " + std::to_string (index) + " (" + std::to_string ((int) upDb) + "/" + std::to_string ((int) downDb) + " dB)";
    }
};

std::vector<Entry> allEntries()
{
    std::vector<Entry> entries;
    // Two pairs of stopband levels for each of the seven entries, 14 in all.
    for (const auto& dB : { std::pair<float, float> { -90.0f, -80.0f }, std::pair<float, float> { -80.0f, -75.0f } })
        for (int i = 0; i < 7; ++i)
            entries.push_back ({ i, dB.first, dB.second });
    return entries;
}

void configure (vedra::Oversampling& ours, const Entry& e)
{
    // A freshly made oversampler already passes the signal through with a factor of 1, so entry 0
    // needs no stages.
    if (e.index == 0)
        return;
    ours.clearOversamplingStages();
    // Each stage doubles the rate. Both overloads of configure must use the same widths, levels
    // and order, as the comparison with JUCE is meaningless otherwise.
    for (int s = 0; s < e.numStages(); ++s)
        ours.addOversamplingStage (e.isIIR() ? vedra::Oversampling::polyphaseIIR : vedra::Oversampling::equirippleFIR,
                                   transitionWidth, e.upDb, transitionWidth, e.downDb);
    ours.setUsingIntegerLatency (e.isIIR());
}

void configure (juce::dsp::Oversampling<float>& theirs, const Entry& e)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    // JUCE's constructor with only a channel count puts in a pass-through stage; clearing it here
    // would leave no stage to process with.
    if (e.index == 0)
        return;
    theirs.clearOversamplingStages();
    for (int s = 0; s < e.numStages(); ++s)
        theirs.addOversamplingStage (e.isIIR() ? Filter::filterHalfBandPolyphaseIIR : Filter::filterHalfBandFIREquiripple,
                                     transitionWidth, e.upDb, transitionWidth, e.downDb);
    theirs.setUsingIntegerLatency (e.isIIR());
}

juce::AudioBuffer<float> noise (int channels, int samples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, random.nextFloat() - 0.5f);
    return b;
}

/** Something for the raised block to go through, so that the way down sees a changed signal. */
void shape (const juce::dsp::AudioBlock<float>& block)
{
    // tanh works on each sample alone and keeps no state, so block splits don't affect it. Its
    // harmonics give the way down content to filter out.
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            block.getChannelPointer (ch)[i] = std::tanh (2.0f * block.getChannelPointer (ch)[i]);
}

/** Impulse through up and down; the response of channel 0. */
plumora::test::ImpulseResponse impulseResponse (vedra::Oversampling& os, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    // Pieces of 256 keep within the block size the callers prepare, 256 or 512; the last one takes
    // what is left.
    for (size_t start = 0; start < block.getNumSamples(); start += 256)
    {
        // A view into buffer, so the way down writes its result over the input of the same piece.
        auto sub = block.getSubBlock (start, std::min<size_t> (256, block.getNumSamples() - start));
        os.processSamplesUp (sub);
        os.processSamplesDown (sub);
    }
    return plumora::test::ImpulseResponse ({ buffer.getReadPointer (0), buffer.getReadPointer (0) + length });
}
} // namespace

TEST (Oversampling, EveryEntryMatchesJucesOversamplerSampleForSample)
{
    // Same designs (JUCE's FilterDesign) and the same sums in the same order, so both ways agree
    // (bit for bit with this build; the tolerance leaves room for a compiler that fuses multiply-adds
    // differently); JUCE's integer-latency delay is the same first-order Thiran as ours.
    constexpr int blockSize = 256, numBlocks = 24;
    const auto input = noise (2, blockSize * numBlocks, 1);

    for (const auto& e : allEntries())
    {
        vedra::Oversampling ours;
        juce::dsp::Oversampling<float> theirs (2);
        configure (ours, e);
        configure (theirs, e);
        ours.initProcessing (fs, blockSize);
        theirs.initProcessing (blockSize);
        ASSERT_EQ (ours.getOversamplingFactor(), theirs.getOversamplingFactor()) << e.name();

        // Separate copies, as both oversamplers write their output over their input. worstUp and
        // worstDown keep the largest difference over all blocks and both channels.
        juce::AudioBuffer<float> a (input), b (input);
        float worstUp = 0, worstDown = 0;

        for (int n = 0; n < numBlocks; ++n)
        {
            auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) (n * blockSize), blockSize);
            auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) (n * blockSize), blockSize);
            auto upA = ours.processSamplesUp (blockA);
            auto upB = theirs.processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples()) << e.name();

            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    worstUp = std::max (worstUp, std::abs (upA.getSample ((int) ch, (int) i) - upB.getSample ((int) ch, (int) i)));

            // Both raised blocks get the same change in place, and the way down picks it up from
            // there; a raised signal left as it was would test only the plain round trip.
            shape (upA);
            shape (upB);
            ours.processSamplesDown (blockA);
            theirs.processSamplesDown (blockB);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worstDown = std::max (worstDown, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        EXPECT_LE (worstUp, 1.0e-6f) << e.name() << ": largest difference of the raised signal";
        EXPECT_LE (worstDown, 1.0e-6f) << e.name() << ": largest difference after the way down";

        // JUCE reports L + fractional delay unrounded; ours is that value as a whole number.
        const auto expectedLatency = e.isIIR() ? std::round (theirs.getLatencyInSamples()) : theirs.getLatencyInSamples();
        // Only the IIR entries have integer latency on, so only there is JUCE's figure rounded;
        // the FIR entries may report a fraction.
        EXPECT_NEAR (ours.getLatencyInSamples(), expectedLatency, 1.0e-4f) << e.name();
    }
}

TEST (Oversampling, MonoOddBlocksAndMixedStagesMatchJucesOversampler)
{
    // Consecutive polyphase stages run in one pass (up to three, so four make a run of three and one),
    // the channels in the lanes of one vector and whole groups of samples by shuffles; a mono block, a
    // block of any length and stages of other kinds around them must still give JUCE's samples. The
    // tolerance also covers JUCE setting filter states below 1e-8 to zero at the end of its blocks.
    struct Case { const char* what; std::vector<int> kinds; int channels; };
    // A kind of 1 is a polyphase stage, 0 an FIR stage. Four stages raise the rate 16 times, 300
    // samples to 4800.
    const Case cases[] = { { "one polyphase stage, mono", { 1 }, 1 },
                           { "two polyphase stages, mono", { 1, 1 }, 1 },
                           { "three polyphase stages, stereo", { 1, 1, 1 }, 2 },
                           { "four polyphase stages, stereo", { 1, 1, 1, 1 }, 2 },
                           { "polyphase after FIR, stereo", { 0, 1 }, 2 },
                           { "FIR between polyphase stages, mono", { 1, 0, 1 }, 1 } };
    constexpr int maximumBlock = 300, numSamples = 6000;

    for (const auto& c : cases)
    {
        using Filter = juce::dsp::Oversampling<float>::FilterType;
        // Ours isn't told the number of channels and takes it from the block, unlike JUCE's; the
        // check on upA's channels below covers this.
        vedra::Oversampling ours;
        juce::dsp::Oversampling<float> theirs (static_cast<size_t> (c.channels));
        ours.clearOversamplingStages();
        theirs.clearOversamplingStages();
        for (const auto kind : c.kinds)
        {
            ours.addOversamplingStage (kind == 1 ? vedra::Oversampling::polyphaseIIR : vedra::Oversampling::equirippleFIR,
                                       transitionWidth, -80.0f, transitionWidth, -75.0f);
            theirs.addOversamplingStage (kind == 1 ? Filter::filterHalfBandPolyphaseIIR : Filter::filterHalfBandFIREquiripple,
                                         transitionWidth, -80.0f, transitionWidth, -75.0f);
        }
        // Set for the cases with FIR stages too, unlike in configure.
        ours.setUsingIntegerLatency (true);
        theirs.setUsingIntegerLatency (true);
        ours.initProcessing (fs, maximumBlock);
        theirs.initProcessing (maximumBlock);

        const auto input = noise (c.channels, numSamples, 5);
        juce::AudioBuffer<float> a (input), b (input);
        juce::Random random (9);
        float worstUp = 0, worstDown = 0;

        for (int start = 0; start < numSamples;)
        {
            // 1 to 300 samples, never 0 and never more than prepared, cut at the end of the
            // signal.
            const auto length = juce::jmin (numSamples - start, 1 + random.nextInt (maximumBlock));
            auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) start, (size_t) length);
            auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) start, (size_t) length);
            auto upA = ours.processSamplesUp (blockA);
            auto upB = theirs.processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples()) << c.what;
            ASSERT_EQ (upA.getNumChannels(), (size_t) c.channels) << c.what;

            for (size_t ch = 0; ch < upA.getNumChannels(); ++ch)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    worstUp = std::max (worstUp, std::abs (upA.getSample ((int) ch, (int) i) - upB.getSample ((int) ch, (int) i)));

            shape (upA);
            shape (upB);
            ours.processSamplesDown (blockA);
            theirs.processSamplesDown (blockB);
            start += length;
        }

        // The way down is compared after the whole run, because blockA and blockB are views into a
        // and b.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                worstDown = std::max (worstDown, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        EXPECT_LE (worstUp, 1.0e-6f) << c.what << ": largest difference of the raised signal";
        EXPECT_LE (worstDown, 1.0e-6f) << c.what << ": largest difference after the way down";
    }
}

TEST (Oversampling, ImpulseComesOutWhereTheLatencySays)
{
    // Phase delay of the measured impulse response at a low frequency (200 Hz at 48 kHz), where the
    // minimum-phase IIR stages are still close to their 0 Hz delay.
    for (const auto& e : allEntries())
    {
        vedra::Oversampling os;
        configure (os, e);
        os.initProcessing (fs, 256);
        const auto reported = os.getLatencyInSamples();
        // The impulse is at sample 0, so the phase delay of the output is the latency itself.
        const auto measured = impulseResponse (os, 4096).phaseDelayAt (200.0, fs);

        if (e.isIIR() || e.index == 0)
        {
            EXPECT_EQ (reported, std::round (reported)) << e.name() << ": integer latency must be whole";
            // Wider than the FIR tolerance, since the delay of IIR stages varies with frequency,
            // while linear-phase FIR stages delay all frequencies alike.
            EXPECT_NEAR (measured, reported, 0.005) << e.name() << ": measured delay (samples)";
        }
        else
        {
            EXPECT_NEAR (measured, reported, 1.0e-3) << e.name() << ": measured delay (samples)";
        }
    }
}

TEST (Oversampling, FirLatencyIsHalfTheOrdersScaledByEachStagesRate)
{
    // Each FIR stage contributes (orderUp + orderDown) / 2 at its output rate.
    vedra::Oversampling os;
    os.clearOversamplingStages();
    double expected = 0;
    for (int s = 0; s < 3; ++s)
    {
        os.addOversamplingStage (vedra::Oversampling::equirippleFIR, transitionWidth, -90.0f, transitionWidth, -80.0f);
        const auto up = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, -90.0f);
        const auto down = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, -80.0f);
        // An FIR of order N delays by N / 2 samples at the rate it runs at. Stage s runs at 2^(s +
        // 1) times the base rate: orders adding up to 100 give 50 raised samples, which count as
        // 25 in stage 0, 12.5 in stage 1 and 6.25 in stage 2.
        expected += 0.5 * static_cast<double> (up->getFilterOrder() + down->getFilterOrder()) / std::pow (2.0, s + 1);
    }
    os.initProcessing (fs, 64);
    EXPECT_NEAR (os.getLatencyInSamples(), expected, 1.0e-4);
    // Guards the test itself: with a whole expected value, a latency rounded by mistake would pass
    // unnoticed.
    EXPECT_NE (expected, std::round (expected)) << "this configuration should have a fractional latency";
}

TEST (Oversampling, WholeLatencyNeedsNoFractionalDelay)
{
    // Identical up and down FIR designs give a whole latency (order / 2), so integer latency adds
    // nothing and the output is that of the oversampler without it.
    vedra::Oversampling with, without;
    for (auto* os : { &with, &without })
    {
        os->clearOversamplingStages();
        os->addOversamplingStage (vedra::Oversampling::equirippleFIR, transitionWidth, -80.0f, transitionWidth, -80.0f);
        os->initProcessing (fs, 512);
    }
    // with is initialised again after the switch, in the same order as in configure: settings
    // first, then initProcessing.
    with.setUsingIntegerLatency (true);
    with.initProcessing (fs, 512);

    EXPECT_EQ (with.getFractionalDelay(), 0.0f);
    EXPECT_EQ (with.getLatencyInSamples(), without.getLatencyInSamples());
    const auto a = impulseResponse (with, 512), b = impulseResponse (without, 512);
    // Exact equality, as even a delay filter set to a tiny fraction would change the bits.
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSamples()[i], b.getSamples()[i]) << "sample " << i;
}

TEST (Oversampling, PassThroughEntryAndUnpreparedOversampler)
{
    auto input = noise (2, 100, 4);
    juce::AudioBuffer<float> buffer (input);
    juce::dsp::AudioBlock<float> block (buffer);

    vedra::Oversampling unprepared;
    // Before initProcessing the oversampler has no prepared size to raise into, so the answer is
    // an empty block rather than a failure.
    EXPECT_EQ (unprepared.processSamplesUp (block).getNumSamples(), 0u) << "up-sampling before initProcessing";
    // Must leave the block alone: the same buffer goes through passThrough next and is compared
    // with the input only at the end.
    unprepared.processSamplesDown (block);

    vedra::Oversampling passThrough;
    passThrough.initProcessing (fs, 100);
    EXPECT_EQ (passThrough.getOversamplingFactor(), 1u);
    EXPECT_EQ (passThrough.getLatencyInSamples(), 0.0f);
    auto up = passThrough.processSamplesUp (block);
    EXPECT_EQ (up.getNumSamples(), 100u);
    passThrough.processSamplesDown (block);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (Oversampling, MonoBlockRaisesOneChannel)
{
    vedra::Oversampling os;
    // Entry 2 has two stages, a factor of 4: 64 samples become 256.
    configure (os, { 2, -90.0f, -80.0f });
    os.initProcessing (fs, 64);
    auto buffer = noise (1, 64, 8);
    auto up = os.processSamplesUp (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (up.getNumChannels(), 1u);
    EXPECT_EQ (up.getNumSamples(), 256u);
}

TEST (Oversampling, SameOutputWholeOrInRandomSplitsWithoutAllocating)
{
    const auto input = noise (2, 3000, 21);
    // The deepest IIR and the deepest FIR entry, three stages each.
    for (const int index : { 3, 6 })
    {
        const auto run = [&] (bool split)
        {
            vedra::Oversampling os;
            configure (os, { index, -90.0f, -80.0f });
            os.initProcessing (fs, 512);
            juce::AudioBuffer<float> buffer (input);
            const auto upAndDown = [&] (const juce::dsp::AudioBlock<float>& b)
            {
                shape (os.processSamplesUp (b));
                os.processSamplesDown (b);
            };
            // Begins after initProcessing and the copy of the input, so that their allocations
            // don't count.
            plumora::test::AllocationCounter counter;
            // The unsplit run still goes in 500s, six calls for 3000 samples, because
            // initProcessing was given a largest block of 512.
            if (split)
                plumora::test::RandomBlockSplitter (5, 512).process (juce::dsp::AudioBlock<float> (buffer), upAndDown);
            else
                for (int start = 0; start < 3000; start += 500)
                    upAndDown (juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, 500));
            EXPECT_EQ (counter.getCount(), 0) << "allocations while oversampling, entry " << index;
            return buffer;
        };

        const auto whole = run (false), split = run (true);
        // Bit for bit equal, so no result may depend on where a block ends.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (whole.getSample (ch, i), split.getSample (ch, i)) << "entry " << index << ", channel " << ch << ", sample " << i;
    }
}
