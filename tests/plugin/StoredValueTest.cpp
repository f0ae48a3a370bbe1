// Values read from a host state or a preset file are outside input: each must be a finite number
// (stored as one, or as a text that is one) and lands clamped in its parameter's range; anything
// else refuses the whole file and changes nothing. Whatever is applied, no parameter is NaN and the
// output is not silenced.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/TemporaryFolder.h"

namespace
{
juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    tree.writeToStream (out);
    return bytes;
}

/** The saved state with one stored value replaced: a PARAM child's "value", a hidden_param's
    "param_val" or the window scale on the root. */
juce::MemoryBlock withStoredValue (const juce::MemoryBlock& saved, const juce::String& id, const juce::var& stored)
{
    auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    if (id == "scale_fac_id")
        tree.setProperty (id, stored, nullptr);
    for (auto child : tree)
    {
        if (child.getProperty ("id").toString() == id)
            child.setProperty ("value", stored, nullptr);
        if (child.getProperty ("param_name").toString() == id)
            child.setProperty ("param_val", stored, nullptr);
    }
    return toBytes (tree);
}

/** A double stored as the stream's binary number, with any bit pattern (ValueTree's writer takes them too). */
juce::var binaryDouble (double d) { return d; }

struct Processor
{
    plumora::test::TemporaryFolder base;
    corvane::PresetFolders folders = corvane::PresetFolders::below (base.get(), "Plumora");
    CorvaneAudioProcessor processor { folders };
    corvane::ParameterManager& registry = processor.getParameterManager();

    Processor()
    {
        processor.prepareToPlay (48000.0, 512);
        registry.setValue ("push", 35.0f);
        registry.setValue ("ceiling", -2.0f);
        registry.setValue ("help", 1.0f);
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    std::map<juce::String, float> values() const
    {
        std::map<juce::String, float> result;
        for (const auto& id : registry.getRegistrationOrder())
            result[id] = registry.getValue (id);
        result["scale_fac_id"] = static_cast<float> (processor.getWindowScale());
        return result;
    }

    /** Output level (dB RMS) of a -12 dBFS sine after a second of processing. */
    float outputLevelDb()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int counted = 0;
        for (int b = 0; b < 100; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.0576f * static_cast<float> (b * 512 + i)));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    if (! std::isfinite (y))
                        return std::numeric_limits<float>::quiet_NaN();
                    if (b >= 50)
                    {
                        sum += static_cast<double> (y) * y;
                        ++counted;
                    }
                }
        }
        return juce::Decibels::gainToDecibels (static_cast<float> (std::sqrt (sum / counted)), -200.0f);
    }
};

struct Case
{
    const char* id;
    juce::var stored;
    bool accepted;
    float expected; // the value applied, when accepted
};

const Case corpus[] = {
    // Numbers in range and out of it, as numbers and as texts: applied, clamped.
    { "ceiling", -6.5, true, -6.5f },
    { "ceiling", 12.0, true, 0.0f },
    { "ceiling", -1.0e300, true, -60.0f },
    { "ceiling", "-3.5", true, -3.5f },
    { "ceiling", "1e6", true, 0.0f },
    { "push", -20, true, 0.0f },
    { "push", juce::int64 (1) << 40, true, 100.0f },
    { "quality", 7.0, true, 3.0f },
    { "harmonics_type", -2.0, true, 0.0f },
    { "power", 5.0, true, 1.0f },
    { "help", 3.0, true, 1.0f },
    { "scale_fac_id", 4.0, true, 1.5f },
    // Not finite numbers, texts that are not numbers, other types: the whole state is refused.
    { "ceiling", "nan", false, 0 },
    { "ceiling", "NaN", false, 0 },
    { "ceiling", "inf", false, 0 },
    { "ceiling", "-inf", false, 0 },
    { "ceiling", "1e309", false, 0 },
    { "ceiling", "-0.1 dB", false, 0 },
    { "ceiling", "", false, 0 },
    { "ceiling", binaryDouble (std::numeric_limits<double>::quiet_NaN()), false, 0 },
    { "ceiling", binaryDouble (std::numeric_limits<double>::infinity()), false, 0 },
    { "push", juce::var (juce::Array<juce::var> { 1.0 }), false, 0 },
    { "push", juce::var (juce::MemoryBlock (8)), false, 0 },
    { "push", juce::var(), false, 0 },
    { "output_gain", "nan", false, 0 },
    { "quality", "inf", false, 0 },
    { "power", "nan", false, 0 },
    { "help", "nan", false, 0 },
    { "help", binaryDouble (-std::numeric_limits<double>::infinity()), false, 0 },
    { "scale_fac_id", "nan", false, 0 },
    { "scale_fac_id", binaryDouble (std::numeric_limits<double>::quiet_NaN()), false, 0 },
};

/** JUCE's parameter objects assert when handed a NaN (their range's clamp lets it through): here
    that is the input under test, so that one assertion is expected while the guard lives. */
class ExpectedNanAssertion final : public juce::Logger
{
public:
    ExpectedNanAssertion() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ExpectedNanAssertion() override { juce::Logger::setCurrentLogger (previous); }

private:
    void logMessage (const juce::String& message) override
    {
        if (! message.contains ("juce_NormalisableRange.h") && previous != nullptr)
            previous->writeToLog (message);
    }

    juce::Logger* previous;
};

juce::String describe (const Case& c) { return juce::String (c.id) + " stored as " + (c.stored.isString() ? c.stored.toString().quoted() : c.stored.toString()); }
} // namespace

TEST (StoredValues, HostStatesAreClampedOrRefusedWhole)
{
    for (const auto& c : corpus)
    {
        Processor p;
        const auto blob = withStoredValue (p.save(), c.id, c.stored);
        p.registry.setValue ("push", 60.0f); // the live state differs from the blob
        const auto before = p.values();

        p.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        const auto after = p.values();
        if (c.accepted)
        {
            EXPECT_FLOAT_EQ (after.at (c.id), c.expected) << describe (c);
            if (juce::String (c.id) != "push")
                EXPECT_FLOAT_EQ (after.at ("push"), 35.0f) << "the rest of the state is applied: " << describe (c);
        }
        else
        {
            EXPECT_EQ (after, before) << "refused whole: " << describe (c);
        }
        for (const auto& [id, value] : after)
            ASSERT_TRUE (std::isfinite (value)) << id << " after " << describe (c);

        // Whatever holds now saves a state that loads again.
        const auto resaved = p.save();
        Processor q;
        q.processor.setStateInformation (resaved.getData(), static_cast<int> (resaved.getSize()));
        EXPECT_EQ (q.values(), after) << describe (c);
    }
}

TEST (StoredValues, PresetFilesAreClampedOrRefusedWhole)
{
    for (const auto& c : corpus)
    {
        if (juce::String (c.id) == "scale_fac_id" || juce::String (c.id) == "help" || juce::String (c.id) == "ceiling" || juce::String (c.id) == "quality")
            continue; // kept out of presets (help, ceiling, quality) or kept from the session (the scale)
        Processor p;
        const auto file = p.folders.presetRoot.getChildFile ("User/Corpus.crv");
        ASSERT_TRUE (p.processor.savePreset ("Corpus"));
        juce::MemoryBlock saved;
        ASSERT_TRUE (file.loadFileAsData (saved));
        const auto bytes = withStoredValue (saved, c.id, c.stored);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        p.registry.setValue ("push", 60.0f);
        const auto before = p.values();
        const bool applied = p.processor.getPresetManager().loadPreset ({ file, corvane::PresetManager::UserCat });
        EXPECT_EQ (applied, c.accepted) << describe (c);
        if (c.accepted)
            EXPECT_FLOAT_EQ (p.values().at (c.id), c.expected) << describe (c);
        else
            EXPECT_EQ (p.values(), before) << "refused whole: " << describe (c);
    }
}

TEST (StoredValues, ANanFromTheHostNeverSilencesOrReachesASavedState)
{
    // A host may hand JUCE's parameter objects any float; one that is not a number reads as the
    // parameter's default, so the chain keeps its ceiling and a saved state still loads.
    Processor p;
    const float reference = p.outputLevelDb();
    const ExpectedNanAssertion expected; // JUCE's own conversions of the NaN assert from here on
    for (const auto* id : { "ceiling", "output_gain", "input_gain", "push" })
        p.registry.getParam (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    p.registry.setValue ("push", std::numeric_limits<float>::quiet_NaN()); // ignored: not a value
    for (const auto& [id, value] : p.values())
        ASSERT_TRUE (std::isfinite (value)) << id;
    EXPECT_NEAR (p.registry.getValue ("ceiling"), -0.1f, 1e-4f) << "the default";

    const float level = p.outputLevelDb();
    EXPECT_GT (level, reference - 6.0f) << "dB RMS: the output is not silenced";

    const auto saved = p.save();
    Processor q;
    q.registry.setValue ("ceiling", -9.0f);
    q.processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (q.registry.getValue ("ceiling"), -0.1f, 1e-4f) << "the saved state was accepted";
}
