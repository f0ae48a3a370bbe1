/*
 * Tests how the render command lists, loads and saves presets, with the real processor behind it.
 * PresetRenderer sets up a temporary preset root and a separate work folder with a short input
 * file, and its run method gives each command new processors over that same root. Runs therefore
 * share only what is on disk, which is how a saved preset can be read back by a different
 * processor. One test does without the fixture, to see the factory set appear in a fresh home.
 */
#include "plugin/FactoryPresets.h"
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryUserFolders.h"
#include "tools/render/RenderCommand.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using plumora::render::RenderCommand;

namespace
{
/** The renderer over a real processor whose preset root holds the committed factory set. */
struct PresetRenderer
{
    PresetRenderer()
    {
        const auto factory = folders.presetRoot.getChildFile ("Factory");
        factory.createDirectory();
        // Copies the presets by the names in the definitions, so a definition without a file shows
        // up later as a preset that cannot be found or loaded.
        for (const auto& d : FactoryPresets::getDefinitions())
            juce::File (PLUMORA_FACTORY_PRESETS).getChildFile (juce::String (d.name) + ".crv").copyFileTo (factory.getChildFile (juce::String (d.name) + ".crv"));

        // Half a second of noise is enough to run every stage.
        juce::AudioBuffer<float> audio (2, 24000);
        juce::Random random (5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        juce::WavAudioFormat wav;
        // The writer takes over the raw stream. It is destroyed at the end of the constructor,
        // which completes in.wav before a test can run a command.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (work.getChildFile ("in.wav")), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // Runs the command from the work folder, so relative paths such as "in.wav" refer to it. The
    // factory captures this, and the command does not outlive the call.
    RenderCommand::Outcome run (const juce::StringArray& args) const
    {
        const RenderCommand command ([this] { return std::make_unique<CorvaneAudioProcessor> (folders); });
        return command.run (args, work.get(), nullptr);
    }

    // Loads a preset into a new processor and returns one value from it. The value thus comes from
    // the file and not from the processor that saved it. A failed load is recorded as a test
    // failure, but a value is still returned.
    float storedValue (const char* presetPath, const char* id) const
    {
        CorvaneAudioProcessor p (folders);
        const auto file = folders.presetRoot.getChildFile (presetPath);
        EXPECT_TRUE (p.getPresetManager().loadPreset ({ file, p.getPresetManager().getCatFromLocation (file) })) << presetPath;
        return p.getParameterManager().getValue (id);
    }

    // base holds the preset tree and work the audio. Both must be declared before folders, which
    // is derived from base.
    plumora::test::TemporaryFolder base, work;
    corvane::PresetFolders folders = corvane::PresetFolders::below (base.get(), "Plumora");
};
} // namespace

TEST (RenderPresets, ListsTheCatalogueInItsOrder)
{
    PresetRenderer r;
    r.folders.presetRoot.getChildFile ("User").createDirectory();
    // The content is no real preset, yet the file is expected in the list: listing goes by files
    // and does not need them to load.
    r.folders.presetRoot.getChildFile ("User/Mine.crv").replaceWithText ("x");
    const auto outcome = r.run ({ "--list-presets" });
    ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error;
    juce::StringArray lines;
    // The trailing line break is cut first, as it could add an empty last entry to the comparison.
    lines.addLines (outcome.report.trimEnd());
    juce::StringArray expected;
    for (const char* line : { "Factory\tDefault Preset", "Factory\tBroadcast Safe", "Factory\tGentle Mastering", "Factory\tLoud Master",
                              "Factory\tWarm Glue", "Factory\tWide and Open", "User\tMine" })
        expected.add (line);
    // Each line is category, name and path, separated by tabs. Dropping the last field turns
    // "User, Mine, path" into "User, Mine", because the path changes with the temporary folder;
    // one full path is checked below.
    for (auto& l : lines)
        l = l.upToLastOccurrenceOf ("\t", false, false);
    EXPECT_EQ (lines, expected) << outcome.report;
    EXPECT_TRUE (outcome.report.contains (r.folders.presetRoot.getChildFile ("Factory/Loud Master.crv").getFullPathName()));
}

// Loads each factory preset by its full path, then one by its bare name and by category and name.
// The report must open with the same name and category in each of these forms.
TEST (RenderPresets, RendersWithEachFactoryPreset)
{
    PresetRenderer r;
    for (const auto& d : FactoryPresets::getDefinitions())
    {
        const auto file = r.folders.presetRoot.getChildFile ("Factory").getChildFile (juce::String (d.name) + ".crv");
        const auto outcome = r.run ({ "in.wav", "-o", "out.wav", "--preset", file.getFullPathName() });
        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << d.name << ": " << outcome.error;
        EXPECT_TRUE (outcome.report.startsWith ("Preset: " + juce::String (d.name) + " (Factory)\n")) << outcome.report;
        EXPECT_TRUE (r.work.getChildFile ("out.wav").existsAsFile());
    }

    for (const char* byName : { "Loud Master", "Factory/Loud Master" })
    {
        const auto outcome = r.run ({ "in.wav", "--preset", byName });
        EXPECT_EQ (outcome.exitCode, RenderCommand::success) << byName << ": " << outcome.error;
        EXPECT_TRUE (outcome.report.startsWith ("Preset: Loud Master (Factory)\n")) << outcome.report;
    }
}

// The processor is built without preset folders of its own and the test copies no files, so the
// factory presets have to be put in place by the run itself.
TEST (RenderPresets, AFreshHomeListsAndLoadsTheFactorySetByName)
{
    const plumora::test::TemporaryUserFolders home;
    const plumora::test::TemporaryFolder work;
    const RenderCommand command ([] { return std::make_unique<CorvaneAudioProcessor>(); });

    const auto listed = command.run ({ "--list-presets" }, work.get(), nullptr);
    ASSERT_EQ (listed.exitCode, RenderCommand::success) << listed.error;
    // The tabs on both sides make the name match as a whole field and not as part of a longer
    // name.
    for (const auto& d : FactoryPresets::getDefinitions())
        EXPECT_TRUE (listed.report.contains ("Factory\t" + juce::String (d.name) + "\t")) << listed.report;

    // Saving without an input or -o loads the preset but renders nothing.
    const auto loaded = command.run ({ "--preset", "Loud Master", "--save-preset", "Mine" }, work.get(), nullptr);
    ASSERT_EQ (loaded.exitCode, RenderCommand::success) << loaded.error;
    EXPECT_TRUE (loaded.report.startsWith ("Preset: Loud Master (Factory)\n")) << loaded.report;
}

// A preset file is accepted from outside the preset root, by relative or absolute path. The
// relative one shows that its parent folder's name, "shared", takes the category's place in the
// report.
TEST (RenderPresets, AFileOutsideThePresetRootIsNamedInTheReport)
{
    PresetRenderer r;
    const auto elsewhere = r.work.getChildFile ("shared/My Master.crv");
    elsewhere.getParentDirectory().createDirectory();
    r.folders.presetRoot.getChildFile ("Factory/Loud Master.crv").copyFileTo (elsewhere);
    struct Case { juce::String preset, label; };
    const Case cases[] = { { "shared/My Master.crv", "Preset: My Master (shared)\n" },
                           { juce::File (PLUMORA_FACTORY_PRESETS).getChildFile ("Loud Master.crv").getFullPathName(), "Preset: Loud Master (Factory)\n" } };
    for (const auto& c : cases)
    {
        const auto outcome = r.run ({ "in.wav", "--preset", c.preset });
        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error;
        EXPECT_TRUE (outcome.report.startsWith (c.label)) << outcome.report;
    }
}

// Covers a file with the wrong content, a folder and a name that matches nothing. The cases share
// one work folder, so none of them may create out.wav.
TEST (RenderPresets, APresetThatCannotBeLoadedStopsBeforeAnyAudio)
{
    PresetRenderer r;
    r.work.getChildFile ("broken.crv").replaceWithText ("not a preset");
    r.work.getChildFile ("folder.crv").createDirectory();
    struct Case { const char* preset; const char* expectedInMessage; };
    const Case cases[] = { { "broken.crv", "not a preset of Plumora" },
                           { "folder.crv", "is a folder" },
                           { "No Such Preset", "no preset file or preset named 'No Such Preset'" } };
    for (const auto& c : cases)
    {
        const auto outcome = r.run ({ "in.wav", "-o", "out.wav", "--preset", c.preset });
        EXPECT_EQ (outcome.exitCode, RenderCommand::failure) << c.preset;
        EXPECT_TRUE (outcome.error.contains (c.expectedInMessage)) << outcome.error;
        EXPECT_FALSE (r.work.getChildFile ("out.wav").exists()) << c.preset;
    }
}

// Loads a preset, changes one setting and saves the result. The path parts in "../../Mine" must
// not lead out of the User folder: the preset has to arrive there as Mine.crv.
TEST (RenderPresets, SavesTheCommandLinesSettingsAsAUserPresetInsideTheUserFolder)
{
    PresetRenderer r;
    const auto outcome = r.run ({ "--preset", "Loud Master", "--set", "push=12", "--save-preset", "../../Mine" });
    ASSERT_EQ (outcome.exitCode, RenderCommand::success) << outcome.error;
    const auto saved = r.folders.presetRoot.getChildFile ("User/Mine.crv");
    EXPECT_TRUE (outcome.report.contains ("Saved preset: " + saved.getFullPathName())) << outcome.report;
    // With neither an input nor -o the command would otherwise render the demo; --save-preset
    // turns that off.
    EXPECT_FALSE (outcome.report.contains ("Integrated")) << "without IN or -o nothing is rendered";
    ASSERT_TRUE (saved.existsAsFile());
    // Read back from the file, push shows that --set wins over the loaded preset, and harmonics
    // that settings not named on the command line keep the preset's value.
    EXPECT_FLOAT_EQ (r.storedValue ("User/Mine.crv", ParamIDs::push), 12.0f) << "the --set value";
    EXPECT_FLOAT_EQ (r.storedValue ("User/Mine.crv", ParamIDs::harmonics), 25.0f) << "the loaded preset's value";

    // Here no usable name is left, so the command must fail, and its message quotes the name as it
    // was typed.
    const auto nothingLegal = r.run ({ "--save-preset", ".." });
    EXPECT_EQ (nothingLegal.exitCode, RenderCommand::failure);
    EXPECT_TRUE (nothingLegal.error.contains ("cannot save preset '..'")) << nothingLegal.error;
}
