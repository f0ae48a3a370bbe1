/*
 * Drives a parameter registry through a small host and checks how its values, change actions,
 * listeners, texts, locks and saved state behave together. The Registry fixture registers four
 * parameters, attaches them to the host and offers one simulated audio block and one save. A value
 * set between blocks reaches listeners at once, while its change action waits until
 * processPendingChanges runs in the next block. The state tests write a value tree to bytes,
 * altered or of another type, and load it to see what is applied and what is refused.
 */
#include <gtest/gtest.h>
#include "corvane_framework/params/ParameterManager.h"
#include "support/MessagePump.h"
#include "support/StubProcessor.h"
#include <thread>

using corvane::ParameterManager;
using ParamData = ParameterManager::ParamData;
using ParamType = ParameterManager::ParamType;

namespace
{
/** A bare processor that only hosts a registry. */
using RegistryHost = plumora::test::StubProcessor;

// Keeps the values in order of arrival and drops the id, so it suits one parameter at a time. The
// vector has no lock: the test thread and the block's thread both fill it, and the block's thread
// is joined before the test reads it.
struct RecordingListener : ParameterManager::Listener
{
    void parameterChanged (const juce::String&, float v) override { heard.push_back (v); }
    std::vector<float> heard;
};

// Covers four cases: a stepped float, a choice that starts at index 1, a switch locked from the
// start, and a hidden switch that the host does not get. The actions capture this, so a Registry
// must stay where it was built.
struct Registry
{
    Registry()
    {
        ParamData gain;
        gain.id = "gain";
        gain.name = "Gain";
        gain.label = " dB";
        gain.range = { -60.0f, 60.0f, 0.1f };
        gain.onValueChanged = [this] (float v) { actions.push_back (v); };
        registry.addParam (gain);

        ParamData mode;
        mode.type = ParamType::Choice;
        mode.id = "mode";
        mode.choices = { "GRIT", "PURE", "WARM" };
        mode.defaultValue = 1.0f;
        registry.addParam (mode);

        ParamData sw;
        sw.type = ParamType::Bool;
        sw.id = "switch";
        sw.isLocked = true;
        registry.addParam (sw);

        ParamData hidden;
        hidden.type = ParamType::Bool;
        hidden.id = "help";
        hidden.isHostParameter = false;
        hidden.onValueChanged = [this] (float v) { hiddenActions.push_back (v); };
        registry.addParam (hidden);

        // Runs after the parameters are added. The name given here becomes the root type of the
        // state tree, which decides whether a stored state is accepted.
        registry.initialise (host, "Test_state");
    }

    /** Runs one block's hand-over on a separate "audio" thread, as a host would. */
    void runBlockOnAudioThread (std::function<void()> duringBlock = {})
    {
        std::thread audio ([&] {
            registry.processPendingChanges();
            if (duringBlock)
                duringBlock();
        });
        // Joining ends the block and makes its writes to the vectors visible, so the test can read
        // them without a lock.
        audio.join();
    }

    juce::MemoryBlock save()
    {
        // Both flushes come before the copy, because the copy holds only what has reached the tree
        // by then.
        registry.flushParamsToTree();
        registry.flushLockedParamsToTree();
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        registry.valueTreeState->copyState().writeToStream (out);
        return block;
    }

    // Declared before the registry, so it is destroyed after the registry that was initialised
    // with it.
    RegistryHost host;
    ParameterManager registry;
    std::vector<float> actions, hiddenActions;
};
} // namespace

// The first block counts everything as changed: gain and help report their starting value 0
// although nobody set them. The second block adds nothing.
TEST (ParameterManager, FirstBlockRunsEveryActionOnceThenOnlyChangedOnes)
{
    Registry r;
    r.runBlockOnAudioThread();
    EXPECT_EQ (r.actions, std::vector<float> { 0.0f });
    EXPECT_EQ (r.hiddenActions, std::vector<float> { 0.0f });
    r.runBlockOnAudioThread();
    EXPECT_EQ (r.actions.size(), 1u) << "nothing changed, nothing runs";
}

TEST (ParameterManager, ManyChangesBetweenBlocksRunTheActionOnceWithTheBlockStartValue)
{
    Registry r;
    // Uses up the initial run of the actions, which is where the leading 0.0 in the expected list
    // comes from. The listener is added afterwards and does not hear that run.
    r.runBlockOnAudioThread();
    RecordingListener listener;
    r.registry.addListener ("gain", &listener);

    for (float v : { 1.0f, 2.0f, 3.5f })
        r.registry.setValue ("gain", v);
    r.runBlockOnAudioThread();

    EXPECT_EQ (r.actions, (std::vector<float> { 0.0f, 3.5f }));
    // Listeners hear each drag value at once, and the value the block saw once more.
    // and once more, on the audio thread, for each queued change with the value the block saw.
    EXPECT_EQ (listener.heard, (std::vector<float> { 1.0f, 2.0f, 3.5f, 3.5f, 3.5f, 3.5f }));
    // The listener is declared after r and dies first, so it has to be unregistered while both
    // still exist.
    r.registry.removeListener ("gain", &listener);
}

TEST (ParameterManager, ChangesMadeOnTheAudioThreadRunAtTheNextBlock)
{
    Registry r;
    r.runBlockOnAudioThread();
    // The change is made after this block has already handed over its pending ones, so the action
    // count stays at 1 until another block runs.
    r.runBlockOnAudioThread ([&] { r.registry.setValue ("gain", -6.0f); });
    EXPECT_EQ (r.actions.size(), 1u) << "the change action must wait for the next block";
    r.runBlockOnAudioThread();
    ASSERT_EQ (r.actions.size(), 2u);
    EXPECT_FLOAT_EQ (r.actions.back(), -6.0f);
}

// Uses the queue alone, without a registry. The 2048th single write returns false and leaves the
// count at 2047; reading one id makes room for exactly one more write.
TEST (ParameterManager, UpdateFifoHolds2047IdsAndDropsTheRest)
{
    ParameterManager::UpdateFifo fifo;
    const juce::String id ("gain");
    for (int i = 0; i < 2047; ++i)
        ASSERT_TRUE (fifo.addToFIFO (&id, 1)) << "write " << i;
    EXPECT_FALSE (fifo.addToFIFO (&id, 1));
    EXPECT_EQ (fifo.getNumReady(), 2047);
    juce::String out;
    EXPECT_EQ (fifo.readFromFIFO (&out, 1), 1);
    EXPECT_EQ (out, id);
    EXPECT_TRUE (fifo.addToFIFO (&id, 1));
}

TEST (ParameterManager, ValuesAreSnappedToTheirRanges)
{
    Registry r;
    r.registry.setValue ("gain", 3.14159f);
    EXPECT_NEAR (r.registry.getValue ("gain"), 3.1f, 1e-4f);
    // Three choices sit at 0, 0.5 and 1 on the normalised scale, so 0.7 falls between two of them
    // and the stored value must still come out whole.
    r.registry.getParam ("mode")->setValueNotifyingHost (0.7f);
    const float mode = r.registry.getValue ("mode");
    EXPECT_EQ (mode, std::round (mode));
    EXPECT_THROW (r.registry.setValue ("nope", 1.0f), std::out_of_range);
    EXPECT_THROW (r.registry.getValue ("nope"), std::out_of_range);
    // The registry knows "help" and getValue works for it, but it has no host parameter, so
    // callers of getParam must expect null.
    EXPECT_EQ (r.registry.getParam ("help"), nullptr);
}

TEST (ParameterManager, DefaultTextsAndParsers)
{
    Registry r;
    auto* gain = r.registry.getParam ("gain");
    auto* mode = r.registry.getParam ("mode");
    auto* sw = r.registry.getParam ("switch");

    EXPECT_EQ (gain->getText (gain->convertTo0to1 (3.5f), 100), "3.5 dB");
    // Texts are parsed to the normalised 0 to 1 scale, so the result is converted back before it
    // is compared in dB.
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValueForText ("+3.5 dB")), 3.5f);
    EXPECT_EQ (sw->getText (1.0f, 100), "On");
    EXPECT_EQ (sw->getText (0.0f, 100), "Off");

    struct Case { const char* text; float expected; };
    // Parsing is narrow: "y" and "ON" switch on, while "1" and "yes" give 0.
    for (const auto& c : { Case { "y", 1.0f }, Case { "ON", 1.0f }, Case { "1", 0.0f }, Case { "yes", 0.0f } })
        EXPECT_EQ (sw->getValueForText (c.text), c.expected) << c.text;

    EXPECT_EQ (mode->getText (mode->convertTo0to1 (2.0f), 100), "WARM");
    // A choice can be given by name, ignoring case, or by index: "pure" finds PURE at 1, and " 0"
    // is read as index 0 despite the space.
    for (const auto& c : { Case { "pure", 1.0f }, Case { "2", 2.0f }, Case { " 0", 0.0f } })
        EXPECT_FLOAT_EQ (mode->convertFrom0to1 (mode->getValueForText (c.text)), c.expected) << c.text;

    const auto& desc = r.registry.getParamData ("mode");
    // An index past the three names is shown as its number, a negative one as empty text.
    EXPECT_EQ (desc.intToText (5, 10), "5");
    EXPECT_EQ (desc.intToText (-1, 10), "");
}

TEST (ParameterManager, HiddenValuesAndLocksTravelWithTheState)
{
    Registry a;
    EXPECT_TRUE (a.registry.valueTreeState->state.getChildWithProperty ("param_name", "help").isValid());
    EXPECT_EQ (a.host.getParameters().size(), 3) << "a hidden parameter is not a host parameter";

    a.registry.setValue ("help", 1.0f);
    a.registry.setValue ("gain", -12.0f);
    // Both locks are turned against their registered setting. The second registry starts with the
    // registered ones, so it can match only if the state carried the locks.
    a.registry.setLocked ("gain", true);
    a.registry.setLocked ("switch", false);
    const auto blob = a.save();

    Registry b;
    ASSERT_TRUE (b.registry.loadState (blob.getData(), blob.getSize()));
    EXPECT_FLOAT_EQ (b.registry.getValue ("help"), 1.0f);
    EXPECT_FLOAT_EQ (b.registry.getValue ("gain"), -12.0f);
    EXPECT_TRUE (b.registry.isLocked ("gain"));
    EXPECT_FALSE (b.registry.isLocked ("switch"));

    // A state without lock entries falls back to the registered locks.
    auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    // Counts down because removing a child shifts those after it; counting up would skip some.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType ("locked_param"))
            tree.removeChild (i, nullptr);
    juce::MemoryBlock noLocks;
    {
        juce::MemoryOutputStream out (noLocks, false);
        tree.writeToStream (out);
    }
    // The second registry still has the swapped locks from the first load, so this shows that a
    // load resets missing locks instead of leaving them alone.
    ASSERT_TRUE (b.registry.loadState (noLocks.getData(), noLocks.getSize()));
    EXPECT_FALSE (b.registry.isLocked ("gain"));
    EXPECT_TRUE (b.registry.isLocked ("switch"));
}

TEST (ParameterManager, StoredValuesAreClampedOrTheStateIsRefused)
{
    // Every stored value is outside input: a finite number is clamped into its range, anything else
    // (not a number, infinite, a word, another type) refuses the whole state.
    Registry r;
    struct Case { const char* child; const char* property; juce::var stored; bool accepted; float expected; };
    // 1.0e300 is finite as a double and is clamped, gain to 60 and help to 1, while "1e309"
    // overflows to infinity and is refused. Spaces around a number are accepted, a unit after it
    // is not. The 0.25 case shows that a hidden switch is clamped but not rounded to 0 or 1.
    const Case cases[] = { { "help", "param_val", 1.0e300, true, 1.0f },
                           { "help", "param_val", -5.0, true, 0.0f },
                           { "help", "param_val", "0.25", true, 0.25f },
                           { "gain", "value", 1.0e300, true, 60.0f },
                           { "gain", "value", " -3.5 ", true, -3.5f },
                           { "gain", "value", true, true, 1.0f },
                           { "help", "param_val", "nan", false, 0.0f },
                           { "gain", "value", "nan", false, 0.0f },
                           { "gain", "value", "inf", false, 0.0f },
                           { "gain", "value", "-Infinity", false, 0.0f },
                           { "gain", "value", "1e309", false, 0.0f },
                           { "gain", "value", "3 dB", false, 0.0f },
                           { "gain", "value", "", false, 0.0f },
                           { "gain", "value", juce::var (juce::Array<juce::var> { 1.0 }), false, 0.0f },
                           { "gain", "value", juce::var (juce::MemoryBlock (4)), false, 0.0f },
                           { "gain", "value", juce::var(), false, 0.0f } };
    for (const auto& c : cases)
    {
        const juce::String what = juce::String (c.child) + " stored as " + c.stored.toString().quoted();
        r.registry.setValue ("help", 1.0f);
        r.registry.setValue ("gain", 2.0f);
        auto tree = juce::ValueTree::readFromData (r.save().getData(), r.save().getSize());
        const juce::String id = c.child;
        // Host parameters are found by "id", hidden ones by "param_name". The loop variable is a
        // handle to the shared node, so setting a property changes the tree itself.
        for (auto child : tree)
            if (child.getProperty ("id").toString() == id || child.getProperty ("param_name").toString() == id)
                child.setProperty (c.property, c.stored, nullptr);
        juce::MemoryBlock blob;
        {
            // The inner scope ends the stream before the block is loaded; its destructor trims the
            // block to the bytes written.
            juce::MemoryOutputStream out (blob, false);
            tree.writeToStream (out);
        }
        // Moves the live values away from the saved 1 and 2, so that an applied state and a
        // refused one leave different numbers.
        r.registry.setValue ("help", 0.5f);
        r.registry.setValue ("gain", 5.0f);
        ASSERT_EQ (r.registry.loadState (blob.getData(), blob.getSize()), c.accepted) << what;
        // Applied: the changed value as clamped, the other as saved. Refused: both as they were.
        const auto other = id == "help" ? "gain" : "help";
        // Gain stored as 1.0e300 gives gain 60 and help 1; stored as "nan" it leaves gain 5 and
        // help 0.5. One bad value keeps the good ones from being applied too.
        EXPECT_FLOAT_EQ (r.registry.getValue (id), c.accepted ? c.expected : (id == "help" ? 0.5f : 5.0f)) << what;
        EXPECT_FLOAT_EQ (r.registry.getValue (other), c.accepted ? (id == "help" ? 2.0f : 1.0f) : (id == "help" ? 5.0f : 0.5f)) << what;
    }
}

// The bytes form a valid tree and only its root type differs, so the type alone causes the
// refusal. Neither the value nor the live tree may change.
TEST (ParameterManager, StateOfAnotherRootTypeIsRefused)
{
    Registry r;
    r.registry.setValue ("gain", 7.0f);
    juce::ValueTree other ("Other_state");
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        other.writeToStream (out);
    }
    EXPECT_FALSE (r.registry.loadState (blob.getData(), blob.getSize()));
    EXPECT_FLOAT_EQ (r.registry.getValue ("gain"), 7.0f);
    EXPECT_TRUE (r.registry.valueTreeState->state.hasType ("Test_state"));
}

TEST (ParameterManager, FrequencyRangeIsLogarithmicAndSnapsInsideItsLimits)
{
    const auto range = ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.0f, 1.0f);
    // The middle of a logarithmic range is the geometric mean, about 632.5 Hz here. 200 Hz is one
    // of the three decades above 20 Hz, hence a third.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), std::sqrt (20.0f * 20000.0f), 0.01f);
    EXPECT_NEAR (range.convertTo0to1 (200.0f), 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR (range.convertTo0to1 (5.0f), 0.0f, 1e-6f) << "values are clamped into the range";
    // The last two arguments limit the legal part of the normalised scale. 0.25 lies at 20 *
    // 1000^0.25, about 112.5 Hz, so 20 Hz snaps up to that.
    const auto limited = ParamData::generateFrequencyRange (20.0f, 20000.0f, 0.25f, 0.75f);
    EXPECT_NEAR (limited.snapToLegalValue (20.0f), limited.convertFrom0to1 (0.25f), 0.01f);
}
