/*
 * Tests the check that decides whether bytes form a complete serialised ValueTree. One sample
 * tree, written by JUCE itself, serves as the good input; it is then cut short, extended and
 * randomly altered. Further trees hold a NaN or nest too deeply, and random noise is tried last.
 * For altered and random input the rule under test runs one way: whatever is accepted must also be
 * read by JUCE as a valid tree.
 */
#include <gtest/gtest.h>
#include "corvane_framework/params/ValueTreeStreamValidator.h"
#include <juce_data_structures/juce_data_structures.h>

using corvane::ValueTreeStreamValidator;

namespace
{
juce::MemoryBlock write (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// The properties cover different stored types: text, double, bool, 64-bit integer, array and
// binary data. Children with properties of their own make the nesting part of the format appear
// too.
juce::ValueTree sampleTree()
{
    juce::ValueTree root ("Plumora_state");
    root.setProperty ("scale_fac_id", 1.5, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", "param" + juce::String (i), nullptr);
        p.setProperty ("value", i * 0.25, nullptr);
        root.appendChild (p, nullptr);
    }
    juce::ValueTree preset ("Curr_Preset");
    // The two escaped bytes are a single UTF-8 character, so the byte length of this string
    // differs from its character count.
    preset.setProperty ("Curr_File", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Noir")), nullptr);
    preset.setProperty ("flag", true, nullptr);
    // 2 to the power of 40 does not fit in 32 bits, so the value needs the 64-bit form.
    preset.setProperty ("count", juce::int64 (1) << 40, nullptr);
    juce::Array<juce::var> list { 1, "two", 3.0 };
    preset.setProperty ("list", list, nullptr);
    preset.setProperty ("blob", juce::MemoryBlock ("abc", 3), nullptr);
    root.appendChild (preset, nullptr);
    return root;
}
} // namespace

TEST (ValueTreeStreamValidator, AcceptsWhatJuceWrites)
{
    const auto block = write (sampleTree());
    EXPECT_TRUE (ValueTreeStreamValidator::isWellFormed (block.getData(), block.getSize()));
    const auto empty = write (juce::ValueTree ("Plumora_state"));
    EXPECT_TRUE (ValueTreeStreamValidator::isWellFormed (empty.getData(), empty.getSize()));
}

TEST (ValueTreeStreamValidator, RefusesEveryTruncationAndTrailingGarbage)
{
    const auto block = write (sampleTree());
    // Starts at zero bytes and stops one short of the full size, since the whole block is valid.
    for (size_t n = 0; n < block.getSize(); ++n)
        EXPECT_FALSE (ValueTreeStreamValidator::isWellFormed (block.getData(), n)) << "truncated to " << n << " bytes";

    juce::MemoryBlock trailing (block);
    trailing.append ("x", 1);
    EXPECT_FALSE (ValueTreeStreamValidator::isWellFormed (trailing.getData(), trailing.getSize()));
}

TEST (ValueTreeStreamValidator, RefusesNonFiniteNumbersAndDeepNesting)
{
    juce::ValueTree root ("Plumora_state");
    root.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    const auto nan = write (root);
    EXPECT_FALSE (ValueTreeStreamValidator::isWellFormed (nan.getData(), nan.getSize()));

    juce::ValueTree deep ("level");
    // Each pass wraps the tree in a new parent, so 40 passes give 41 levels.
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree parent ("level");
        parent.appendChild (deep, nullptr);
        deep = parent;
    }
    const auto nested = write (deep);
    EXPECT_FALSE (ValueTreeStreamValidator::isWellFormed (nested.getData(), nested.getSize()));
}

TEST (ValueTreeStreamValidator, MutatedBlobsThatPassAlwaysParseCompletely)
{
    // Whatever the validator lets through must be readable by JUCE without assertions (the test
    // main fails on any).
    const auto original = write (sampleTree());
    // The fixed seed repeats the same mutations on every run, so a reported trial number can be
    // reproduced.
    juce::Random random (1234);
    int accepted = 0;
    for (int trial = 0; trial < 5000; ++trial)
    {
        juce::MemoryBlock mutated (original);
        auto* bytes = static_cast<juce::uint8*> (mutated.getData());
        // One to four bytes are overwritten. Positions may repeat and a new byte may equal the old
        // one, so a few blobs can differ less than the count suggests.
        for (int k = 0, flips = 1 + random.nextInt (4); k < flips; ++k)
            bytes[random.nextInt (static_cast<int> (mutated.getSize()))] = static_cast<juce::uint8> (random.nextInt (256));
        if (ValueTreeStreamValidator::isWellFormed (mutated.getData(), mutated.getSize()))
        {
            ++accepted;
            const auto tree = juce::ValueTree::readFromData (mutated.getData(), mutated.getSize());
            EXPECT_TRUE (tree.isValid()) << "trial " << trial;
        }
    }
    // Without this, a validator that refused everything would pass the loop with no tree ever
    // read.
    EXPECT_GT (accepted, 0) << "some mutations (inside strings, say) are still well-formed";

    for (int trial = 0; trial < 2000; ++trial)
    {
        // The length is 1 to 300 bytes, so the noise is never empty.
        juce::MemoryBlock noise (static_cast<size_t> (1 + random.nextInt (300)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        if (ValueTreeStreamValidator::isWellFormed (noise.getData(), noise.getSize()))
            EXPECT_TRUE (juce::ValueTree::readFromData (noise.getData(), noise.getSize()).isValid());
    }
}
