/*
 * Saves and loads presets as real files in a temporary folder and checks which values follow a
 * preset, which stay, and what a new processor starts from. Tests that need a load to prove
 * something first change the live value, so the expected one can come only from the file. Where
 * start-up or a session matters, a second processor is built on the same folders.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include <cstdlib>

using corvane::PresetManager;

namespace
{
// The order of the members matters: folders is derived from base and the processor is built on
// folders. Destruction runs backwards, so the processor is gone before the temporary folder is.
struct Fixture
{
    plumora::test::TemporaryFolder base;
    corvane::PresetFolders folders = corvane::PresetFolders::below (base.get(), "Plumora");
    std::unique_ptr<CorvaneAudioProcessor> processor = std::make_unique<CorvaneAudioProcessor> (folders);

    corvane::ParameterManager& registry() { return processor->getParameterManager(); }
    // Mirrors where savePreset puts a user preset: name plus .crv in the User folder.
    juce::File userFile (const char* name) const { return folders.presetRoot.getChildFile ("User").getChildFile (juce::String (name) + ".crv"); }
    PresetManager::Preset userPreset (const char* name) const { return { userFile (name), PresetManager::UserCat }; }
    // The window scale is a property of the state tree, not a parameter, so it is read from there.
    juce::var scale() { return registry().valueTreeState->state.getProperty ("scale_fac_id"); }
};
} // namespace

TEST (Presets, LoadingNeverTouchesTheCeilingEngineSettingsHelpBypassOrALock)
{
    Fixture f;
    struct Case { const char* id; float saved, live; bool followsPreset; };
    // saved and live differ in each row, so the value found after the load shows which of the two
    // won.
    const Case cases[] = { { ParamIDs::push, 40.0f, 10.0f, true },
                           { ParamIDs::harmonicsType, 2.0f, 0.0f, true },
                           { ParamIDs::outputGain, -3.0f, 2.0f, true },
                           { ParamIDs::ceiling, -1.0f, -6.0f, false },
                           { ParamIDs::linearPhase, 1.0f, 0.0f, false },
                           { ParamIDs::dither, 1.0f, 2.0f, false },
                           { ParamIDs::quality, 3.0f, 0.0f, false },
                           { ParamIDs::stereoMode, 0.0f, 1.0f, false },
                           { ParamIDs::stereoLink, 0.0f, 1.0f, false },
                           { ParamIDs::help, 1.0f, 0.0f, false },
                           { ParamIDs::hostBypass, 1.0f, 0.0f, false },
                           { ParamIDs::dimension, 70.0f, 20.0f, false } }; // locked below
    for (const auto& c : cases)
        f.registry().setValue (c.id, c.saved);
    ASSERT_TRUE (f.processor->savePreset ("Everything"));

    for (const auto& c : cases)
        f.registry().setValue (c.id, c.live);
    // The lock comes after the save, so the file does hold 70 for Dimension and the lock alone
    // keeps the live 20.
    f.registry().setLocked (ParamIDs::dimension, true);
    ASSERT_TRUE (f.processor->getPresetManager().loadPreset (f.userPreset ("Everything")));

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (f.registry().getValue (c.id), c.followsPreset ? c.saved : c.live) << c.id;
}

TEST (Presets, TheWindowScaleSurvivesAPresetLoad)
{
    Fixture f;
    f.registry().valueTreeState->state.setProperty ("scale_fac_id", 1.5, nullptr);
    ASSERT_TRUE (f.processor->savePreset ("Big"));
    // The preset was saved while the scale was 1.5; finding 0.75 after the load shows that the
    // stored scale was not applied.
    f.registry().valueTreeState->state.setProperty ("scale_fac_id", 0.75, nullptr);
    ASSERT_TRUE (f.processor->getPresetManager().loadPreset (f.userPreset ("Big")));
    EXPECT_DOUBLE_EQ (static_cast<double> (f.scale()), 0.75);
}

TEST (Presets, SavingWarmTwiceKeepsOneUserFileWithTheSecondState)
{
    Fixture f;
    f.registry().setValue (ParamIDs::push, 20.0f);
    ASSERT_TRUE (f.processor->savePreset ("Warm"));
    f.registry().setValue (ParamIDs::push, 60.0f);
    ASSERT_TRUE (f.processor->savePreset ("Warm"));

    // The search is recursive and takes any file name, so a numbered second copy or a leftover
    // temporary file would fail it too.
    EXPECT_EQ (f.folders.presetRoot.findChildFiles (juce::File::findFiles, true, "*"), juce::Array<juce::File> { f.userFile ("Warm") });
    // Moves PUSH away from 60, so that only the load can bring it back.
    f.registry().setValue (ParamIDs::push, 0.0f);
    ASSERT_TRUE (f.processor->getPresetManager().loadPreset (f.userPreset ("Warm")));
    EXPECT_FLOAT_EQ (f.registry().getValue (ParamIDs::push), 60.0f);
    EXPECT_FALSE (f.processor->savePreset ("../..")) << "a name with nothing legal in it saves nothing";
}

TEST (Presets, TheInstalledDefaultPresetIsLoadedAtStart)
{
    Fixture f;
    f.registry().setValue (ParamIDs::push, 35.0f);
    // The fixture's processor started before this file existed. The one built below is the first
    // that can find it.
    const auto installed = f.folders.presetRoot.getChildFile ("Factory/Default Preset.crv");
    ASSERT_TRUE (f.processor->getPresetManager().savePreset (installed));

    CorvaneAudioProcessor p (f.folders);
    EXPECT_FLOAT_EQ (p.getParameterManager().getValue (ParamIDs::push), 35.0f);
    EXPECT_EQ (p.getPresetManager().getCurrentPreset().file, installed);
    EXPECT_EQ (p.getPresetManager().getCurrentPreset().category.toString(), "Factory");
}

TEST (Presets, WithoutAnInstalledDefaultTheProcessorStartsFromTheRegistryDefaults)
{
    Fixture f;
    EXPECT_FLOAT_EQ (f.registry().getValue (ParamIDs::push), 0.0f);
    EXPECT_EQ (f.processor->getPresetManager().getCurrentPreset().name.toString(), "Default Preset");
    // An empty File means that the current preset has a name but no file behind it.
    EXPECT_EQ (f.processor->getPresetManager().getCurrentPreset().file, juce::File());
    EXPECT_EQ (f.processor->getPresetRootDirectory(), f.folders.presetRoot);
    // The constructor has already made the User folder, before anything is saved.
    EXPECT_TRUE (f.folders.presetRoot.getChildFile ("User").isDirectory());
    EXPECT_FALSE (f.folders.favouritesFile.exists()) << "nothing is written until a favourite is starred";
}

TEST (Presets, TheHostsProcessorUsesTheUsersDataFolder)
{
    // The test main points $XDG_DATA_HOME at a temporary folder, so this never touches the real one.
    const juce::File dataHome (std::getenv ("XDG_DATA_HOME"));
    // Built without folders, as a host does it, so the processor has to find the data folder by
    // itself.
    CorvaneAudioProcessor p;
    EXPECT_EQ (p.getPresetRootDirectory(), dataHome.getChildFile ("Corvane Audio/presets/Plumora"));
    EXPECT_TRUE (p.getPresetRootDirectory().isDirectory());
}

TEST (Presets, AHostSessionRestoresTheCurrentPreset)
{
    Fixture f;
    f.registry().setValue (ParamIDs::push, 44.0f);
    ASSERT_TRUE (f.processor->savePreset ("Session"));
    juce::MemoryBlock session;
    f.processor->getStateInformation (session);

    // Shares the folders with the first processor, so the preset file named in the session exists
    // for it as well.
    CorvaneAudioProcessor other (f.folders);
    other.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    // The session has to bring back which preset is current, not just the parameter values.
    EXPECT_EQ (other.getPresetManager().getCurrentPreset().file, f.userFile ("Session"));
    EXPECT_FLOAT_EQ (other.getParameterManager().getValue (ParamIDs::push), 44.0f);
}
