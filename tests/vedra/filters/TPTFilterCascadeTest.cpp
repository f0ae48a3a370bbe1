/*
 * Checks that filters run as one cascade give the same bits as the filters run one after another.
 * A Chain builds its filters from a list of Section settings and offers both ways of processing;
 * the test makes two chains from the same list, sends one the noise in random splits and the other
 * in whole blocks, and compares the results. After 2500 samples a gain change starts a glide in
 * both. The filters carry state from block to block, so a chain must be used in one way only.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/RandomBlockSplitter.h"
#include "vedra/filters/TPTFilterCascade.h"
#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/TPTFilterSVFPlus.h"

namespace
{
using Fixed = vedra::TPTFilterSVF<float>;
using Gliding = vedra::TPTFilterSVFPlus<float>;
constexpr double fs = 96000.0;
constexpr float butterworthQ = 0.70710677f;

/** One section: a fixed band limit or a gliding filter, with its settings. */
struct Section
{
    bool fixed;
    int type;
    // gain is used by the gliding sections only; the constructor hands a fixed section just its
    // type, cutoff and q.
    float cutoffHz, q, gain;
};

const Section bandLimitLow { true, Fixed::lowPass, 22000.0f, butterworthQ, 1.0f };
const Section bandLimitHigh { true, Fixed::highPass, 10.0f, butterworthQ, 1.0f };
const Section upperTilt { false, Gliding::tilt, 800.0f, butterworthQ, 0.9f };
const Section emphasisTilt { false, Gliding::tilt, 500.0f, butterworthQ, 1.4f };
const Section focusHighPass { false, Gliding::highPass, 28.0f, 0.8f, 1.0f };
const Section focusShelf { false, Gliding::highShelf, 5000.0f, butterworthQ, 1.06f };
const Section focusTilt { false, Gliding::tilt, 575.0f, butterworthQ, 1.2f };

/** The sections built once, run either as a cascade or each over the whole block in turn. */
class Chain
{
public:
    Chain (const std::vector<Section>& sections, int numChannels)
    {
        for (const auto& s : sections)
        {
            if (s.fixed)
            {
                auto& f = *fixed.emplace_back (std::make_unique<Fixed>());
                f.setType (s.type);
                f.setCutoffFrequency (s.cutoffHz);
                f.setResonance (s.q);
                f.prepare (numChannels, fs);
                cascade.add (f);
                // f is itself a reference, so the capture refers to the filter on the heap and
                // stays valid after the loop iteration ends.
                inTurn.emplace_back ([&f] (const juce::dsp::AudioBlock<float>& b) { f.process (b); });
            }
            else
            {
                auto& f = *gliding.emplace_back (std::make_unique<Gliding>());
                f.setType (s.type);
                f.setCutoffFrequency (s.cutoffHz);
                f.setQ (s.q);
                f.setGain (s.gain);
                // Prepared after the setters, so that the section starts settled and the first
                // glide is the one from change().
                f.prepare (numChannels, fs);
                cascade.add (f);
                inTurn.emplace_back ([&f] (const juce::dsp::AudioBlock<float>& b) { f.process (b); });
            }
        }
    }

    /** A setting change that makes the first gliding section glide. */
    void change() { gliding.front()->setGain (gliding.front()->getGain() * 1.5f); }

    void processAsCascade (const juce::dsp::AudioBlock<float>& block) { cascade.process (block); }
    void processInTurn (const juce::dsp::AudioBlock<float>& block)
    {
        for (auto& process : inTurn)
            process (block);
    }

private:
    // Each filter has its own allocation: the callbacks in inTurn refer to it while these vectors
    // are still growing, and growth would move filters stored by value.
    std::vector<std::unique_ptr<Fixed>> fixed;
    std::vector<std::unique_ptr<Gliding>> gliding;
    // Keeps the order of the list, which the two vectors above lose by sorting the filters by
    // kind.
    std::vector<std::function<void (const juce::dsp::AudioBlock<float>&)>> inTurn;
    vedra::TPTFilterCascade<float> cascade;
};
} // namespace

// The cascade in random blocks (many of 0 and 1 sample) against its sections run one after another
// over whole blocks, on noise, with a setting change whose glide runs across many blocks and ends in
// the middle of one. Each lane does the sections' own operations in their order, so the outputs
// must agree bit for bit.
TEST (TPTFilterCascade, EqualsItsSectionsOneAfterTheOther)
{
    struct Case
    {
        const char* what;
        std::vector<Section> sections;
    };
    const Case cases[] = {
        { "one section", { emphasisTilt } },
        { "de-emphasis set: low-pass and tilt", { bandLimitLow, emphasisTilt } },
        { "odd count: the last register half is empty", { bandLimitHigh, emphasisTilt, focusTilt } },
        { "emphasis set: two high-passes, tilt, focus", { bandLimitHigh, bandLimitHigh, emphasisTilt, focusHighPass, focusShelf, focusTilt } },
        { "all nine: more than one loop's worth", { bandLimitLow, bandLimitLow, bandLimitHigh, bandLimitHigh, upperTilt, emphasisTilt,
                                                    focusHighPass, focusShelf, focusTilt } },
        { "a type outside the table passes the signal", { emphasisTilt, { true, 42, 1000.0f, 1.0f, 1.0f }, focusTilt } },
    };

    // 0.05 s at 96 kHz is 4800 samples, and 2500 + 4800 = 7300; the remaining 4700 samples check
    // the settled state after the glide.
    constexpr int length = 12000, changeAt = 2500; // the 0.05 s glide ends at sample 7300
    for (const auto& c : cases)
    {
        for (int numChannels : { 1, 2, 3 })
        {
            juce::Random random (5);
            juce::AudioBuffer<float> input (numChannels, length);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < length; ++i)
                    input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            juce::AudioBuffer<float> fused (input), reference (input);
            // Two chains rather than one, because each way of processing must start from and
            // advance its own filter states.
            Chain cascade (c.sections, numChannels), inTurn (c.sections, numChannels);
            plumora::test::RandomBlockSplitter splitter (numChannels, 300);
            // Made after the buffers and chains, so their allocations don't count; change() and
            // both ways of processing do.
            plumora::test::AllocationCounter allocations;
            for (auto [start, end] : { std::pair { 0, changeAt }, std::pair { changeAt, length } })
            {
                if (start == changeAt)
                {
                    // change() takes the first gliding section, so each case needs at least one.
                    // With emphasisTilt in front the gain goes from 1.4 to 2.1.
                    cascade.change();
                    inTurn.change();
                }
                const auto n = static_cast<size_t> (end - start), from = static_cast<size_t> (start);
                splitter.process (juce::dsp::AudioBlock<float> (fused).getSubBlock (from, n),
                                  [&] (const juce::dsp::AudioBlock<float>& b) { cascade.processAsCascade (b); });
                inTurn.processInTurn (juce::dsp::AudioBlock<float> (reference).getSubBlock (from, n));
            }
            EXPECT_EQ (allocations.getCount(), 0) << c.what << ": allocations while processing";

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (fused.getSample (ch, i), reference.getSample (ch, i))
                        << c.what << ", " << numChannels << " channels: channel " << ch << ", sample " << i;
        }
    }
}
