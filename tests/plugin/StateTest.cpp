/*
 * Checks that a processor's saved state survives the trip through a binary blob and that a blob
 * which cannot be read changes nothing. The helpers fill one processor with known values, save it,
 * and flatten the result into a map, so a test can compare whole states with one equality. The
 * tests restore into a fresh instance, from another thread, through the call that keeps the window
 * scale, and from damaged data. The values asserted after a restore repeat the numbers set in the
 * helper, so both must change together.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include <thread>

namespace
{
juce::MemoryBlock saveState (CorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Every parameter's plain value, the lock flags and the window scale: what a restore must bring back. */
std::map<juce::String, float> snapshot (CorvaneAudioProcessor& p)
{
    std::map<juce::String, float> values;
    auto& registry = p.getParameterManager();
    for (const auto& id : registry.getRegistrationOrder())
    {
        values[id] = registry.getValue (id);
        // The prefix gives the lock flag a key of its own; under the bare id it would overwrite
        // the parameter's value.
        values["locked:" + id] = registry.isLocked (id) ? 1.0f : 0.0f;
    }
    // A tree without the property counts as 1.0, so it compares equal to one that stores 1.0.
    values["scale"] = static_cast<float> (registry.valueTreeState->state.getProperty ("scale_fac_id", 1.0));
    return values;
}

void changeEverything (CorvaneAudioProcessor& p)
{
    auto& r = p.getParameterManager();
    r.setValue (ParamIDs::inputGain, 4.5f);
    r.setValue (ParamIDs::push, 61.2f);
    r.setValue (ParamIDs::harmonicsType, 2.0f);
    r.setValue (ParamIDs::ceiling, -3.3f);
    r.setValue (ParamIDs::quality, 3.0f);
    r.setValue (ParamIDs::stereoMode, 0.0f);
    r.setValue (ParamIDs::help, 1.0f);
    r.setValue (ParamIDs::truePeak, 1.0f);
    r.setLocked (ParamIDs::push, true);
    // 1.5 is also the largest scale a restore lets through (a stored 4.0 comes back as 1.5), so a
    // larger number here would not survive the round trip.
    r.valueTreeState->state.setProperty ("scale_fac_id", 1.5, nullptr);
}
} // namespace

TEST (State, SavedInOneInstanceRestoresIntoAFreshOne)
{
    CorvaneAudioProcessor a;
    changeEverything (a);
    const auto blob = saveState (a);

    CorvaneAudioProcessor b;
    b.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (snapshot (b), snapshot (a));
    EXPECT_TRUE (juce::ValueTree::readFromData (blob.getData(), blob.getSize()).hasType ("Plumora_state"));
}

TEST (State, RestoreFromAnotherThreadIsAppliedWhenTheCallReturns)
{
    // Hosts and validators restore on threads of their own and read the values back at once.
    CorvaneAudioProcessor a;
    changeEverything (a);
    const auto blob = saveState (a);

    CorvaneAudioProcessor b;
    b.prepareToPlay (48000.0, 256);
    std::map<juce::String, float> seen;
    // The snapshot is taken inside the thread, right after the restore, while the test's own
    // thread waits in join. A restore that was only posted for later would still show the old
    // values here.
    std::thread host ([&] {
        b.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        seen = snapshot (b);
    });
    host.join();
    EXPECT_EQ (seen, snapshot (a));

    // The next block hands the restored values to the chain, with no message loop in between.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    b.processBlock (buffer, midi);
    const auto& applied = b.getEffect().getAppliedSettings();
    EXPECT_FLOAT_EQ (applied.ceilingDb, -3.3f);
    // Push is stored in percent and reaches the chain as a fraction: 61.2 becomes 0.612.
    EXPECT_NEAR (applied.pushAmount, 0.612f, 1e-6f);
    EXPECT_EQ (applied.harmonicsType, 2);
}

TEST (State, PresetHookKeepsTheWindowScale)
{
    CorvaneAudioProcessor a;
    changeEverything (a); // scale 1.5 stored in the blob
    const auto blob = saveState (a);

    CorvaneAudioProcessor b;
    // 0.75 differs from both the blob's 1.5 and the fallback of 1.0, so the result shows which
    // scale was kept.
    b.getParameterManager().valueTreeState->state.setProperty ("scale_fac_id", 0.75, nullptr);
    b.loadStateKeepingScale (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_DOUBLE_EQ (static_cast<double> (b.getParameterManager().valueTreeState->state.getProperty ("scale_fac_id")), 0.75);
    EXPECT_FLOAT_EQ (b.getParameterManager().getValue (ParamIDs::push), 61.2f);
}

TEST (State, CorruptBlobsLeaveTheStateUnchanged)
{
    CorvaneAudioProcessor reference;
    changeEverything (reference);
    const auto good = saveState (reference);

    CorvaneAudioProcessor p;
    changeEverything (p);
    // The good blob holds 61.2 for push, so applying even part of a damaged copy can show up as a
    // difference.
    p.getParameterManager().setValue (ParamIDs::push, 12.3f);
    const auto before = snapshot (p);
    // A deep copy is needed: a ValueTree is a handle to shared data, and a second handle would
    // follow every change and always compare equal.
    const auto stateBefore = p.getParameterManager().valueTreeState->copyState();

    auto expectUnchanged = [&] (const void* data, size_t size, const juce::String& what) {
        p.setStateInformation (data, static_cast<int> (size));
        ASSERT_EQ (snapshot (p), before) << what;
        ASSERT_TRUE (p.getParameterManager().valueTreeState->state.isEquivalentTo (stateBefore)) << what;
    };

    expectUnchanged (nullptr, 0, "empty");
    expectUnchanged (good.getData(), good.getSize() / 2, "truncated");
    expectUnchanged (good.getData(), good.getSize() - 1, "one byte short");

    juce::MemoryBlock otherRoot;
    {
        // The stream trims the block to the bytes written when it is destroyed, so the scope must
        // close before the size is read.
        juce::MemoryOutputStream out (otherRoot, false);
        juce::ValueTree ("SomethingElse").writeToStream (out);
    }
    expectUnchanged (otherRoot.getData(), otherRoot.getSize(), "another root type");

    // The fixed seed repeats the same mutations on every run, so a reported trial number can be
    // reproduced.
    juce::Random random (99);
    for (int trial = 0; trial < 3000; ++trial)
    {
        juce::MemoryBlock blob (good);
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        // Trials 0, 3, 6 and so on are pure noise; the others flip 1 + trial % 5 bytes, so trial 4
        // flips five. The XOR mask runs from 1 to 255, never 0, so each flip alters its byte.
        if (trial % 3 == 0)
            random.fillBitsRandomly (blob.getData(), blob.getSize()); // random bytes
        else
            for (int k = 0; k < 1 + trial % 5; ++k) // a few flipped bytes somewhere
                bytes[random.nextInt (static_cast<int> (blob.getSize()))] ^= static_cast<juce::uint8> (1 + random.nextInt (255));

        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        // A mutation may still be a valid state (a changed digit, say); then it is applied, which
        // is fine. Whatever happens, nothing crashes, and the registry keeps working.
        for (const auto& id : p.getParameterManager().getRegistrationOrder())
            ASSERT_TRUE (std::isfinite (p.getParameterManager().getValue (id))) << id << " in trial " << trial;
        if (! p.getParameterManager().valueTreeState->state.isEquivalentTo (stateBefore))
        {
            // The good blob goes in first because the helper sets only some parameters, and an
            // accepted mutation may have moved others.
            p.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
            changeEverything (p);
            p.getParameterManager().setValue (ParamIDs::push, 12.3f);
        }
    }
}
