/*
 * Exercises the preset manager against real .crv files in a temporary folder, through a small
 * processor with six parameters. Each test builds a Fixture, sets values through the host, saves
 * or loads presets, then compares the parameters, the current preset and the files on disk. The
 * readTree and writeTree helpers go round the manager, so a test can inspect a saved file or craft
 * one by hand. A load asked for on another thread and a save's notification are posted to the
 * message thread, so tests that rely on them call deliverPostedMessages before checking.
 */
#include <gtest/gtest.h>
#include "PresetTestHost.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include <csignal>
#include <sys/resource.h>
#include <thread>

using corvane::PresetManager;
using plumora::test::PresetTestHost;
using Preset = PresetManager::Preset;

namespace
{
juce::ValueTree readTree (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

// Writes a tree in the binary form readTree expects. The ASSERT leaves this helper only: the
// calling test records the failure but carries on.
void writeTree (const juce::File& f, const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the stream trims the block to the bytes really written when it
        // is destroyed, so the block must not be read before then.
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
    }
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Searches all levels and does not skip hidden files, so a temporary left by a save anywhere below
// the folder shows up in the result.
juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*");
}

/** Records what the manager tells its listeners, and on which thread. */
struct RecordingListener : PresetManager::PresetManagerListener
{
    void presetChanged (const Preset& p) override
    {
        changed.push_back (p.name.toString());
        // A latch: one call off the message thread turns it false, and later correct calls can't
        // turn it back.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    void presetListChanged() override { ++listChanges; }

    std::vector<juce::String> changed;
    int listChanges = 0;
    bool onMessageThread = true;
};

// Member order is part of the design. The folder must exist before the host's manager is built on
// it, and as destruction runs in reverse, the manager is gone before the folder. The presets
// reference is only valid while host lives.
struct Fixture
{
    plumora::test::TemporaryFolder root;
    PresetTestHost host { root.get() };
    PresetManager& presets = *host.presets;

    // Only builds the path; nothing is created, so it also serves for files that must not exist
    // yet. userFile ("P") gives User/P.crv below the root.
    juce::File userFile (const char* name) const { return root.getChildFile ("User").getChildFile (juce::String (name) + ".crv"); }
    Preset userPreset (const char* name) const { return { userFile (name), PresetManager::UserCat }; }
};
} // namespace

TEST (PresetManager, StartsWithTheInvalidPresetAndAUserFolder)
{
    Fixture f;
    EXPECT_TRUE (f.root.getChildFile ("User").isDirectory());
    // Name and category share one text here, and the empty file is what tells this state from a
    // real preset.
    EXPECT_EQ (f.presets.getCurrentPreset().name.toString(), "Default Preset");
    EXPECT_EQ (f.presets.getCurrentPreset().category.toString(), "Default Preset");
    EXPECT_EQ (f.presets.getCurrentPreset().file, juce::File());
    EXPECT_EQ (f.presets.getCategories(), juce::StringArray { "User" });
}

TEST (PresetManager, LoadingKeepsExcludedLockedAndMissingParameters)
{
    Fixture f;
    // Covers all six parameters: stored and excluded ones, each both visible and hidden.
    const std::map<juce::String, float> saved { { PresetTestIDs::push, 10.0f }, { PresetTestIDs::drive, 20.0f }, { PresetTestIDs::ceiling, -3.0f },
                                                { PresetTestIDs::quality, 2.0f }, { PresetTestIDs::help, 1.0f }, { PresetTestIDs::colour, 1.0f } };
    for (const auto& [id, v] : saved)
        f.host.set (id, v);
    ASSERT_TRUE (f.presets.savePreset (f.userFile ("P")));

    // Each value differs from its saved counterpart, so the result shows which side won: push ends
    // at 10 if the preset was applied and at 50 if it was not.
    const std::map<juce::String, float> live { { PresetTestIDs::push, 50.0f }, { PresetTestIDs::drive, 60.0f }, { PresetTestIDs::ceiling, -6.0f },
                                               { PresetTestIDs::quality, 0.0f }, { PresetTestIDs::help, 0.0f }, { PresetTestIDs::colour, 0.0f } };
    for (const auto& [id, v] : live)
        f.host.set (id, v);
    // Locked only after the save and after drive was set to 60, so the lock can affect nothing but
    // the load below.
    f.host.registry.setLocked (PresetTestIDs::drive, true);

    ASSERT_TRUE (f.presets.loadPreset (f.userPreset ("P")));

    struct Case { const char* id; float expected; const char* why; };
    const Case cases[] = { { PresetTestIDs::push, 10.0f, "a stored parameter follows the preset" },
                           { PresetTestIDs::colour, 1.0f, "a stored hidden parameter follows the preset" },
                           { PresetTestIDs::drive, 60.0f, "a locked parameter keeps its value" },
                           { PresetTestIDs::ceiling, -6.0f, "an excluded parameter keeps its value" },
                           { PresetTestIDs::quality, 0.0f, "an excluded choice keeps its value" },
                           { PresetTestIDs::help, 0.0f, "an excluded hidden parameter keeps its value" } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (f.host.get (c.id), c.expected) << c.id << ": " << c.why;
    EXPECT_TRUE (f.host.registry.isLocked (PresetTestIDs::drive)) << "lock flags never come from a preset";
    EXPECT_EQ (f.presets.getCurrentPreset().file, f.userFile ("P"));

    // A hand-written preset without a "push" child leaves PUSH alone; one that carries excluded
    // parameters and lock flags (another version's file, say) does not apply them.
    auto tree = readTree (f.userFile ("P"));
    // Starts from a file the manager wrote itself, so the load can't be refused for its format and
    // only the edits below are under test.
    corvane::ParameterManager::removeParamTrees (tree, PresetTestIDs::push);
    // The three appended children use the three record forms of the state tree: PARAM with id and
    // value, hidden_param with param_name and param_val, and locked_param with its flag.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", PresetTestIDs::ceiling }, { "value", -30.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("hidden_param", { { "param_name", PresetTestIDs::help }, { "param_val", 1.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("locked_param", { { "locked_param_name", PresetTestIDs::push }, { "is_locked", true } }), nullptr);
    writeTree (f.userFile ("NoPush"), tree);
    // 77 is neither the default 0 nor the 10 saved in P, so a load that reset missing parameters
    // to either would be caught.
    f.host.set (PresetTestIDs::push, 77.0f);
    ASSERT_TRUE (f.presets.loadPreset (f.userPreset ("NoPush")));
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::push), 77.0f);
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::ceiling), -6.0f);
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::help), 0.0f);
    EXPECT_FALSE (f.host.registry.isLocked (PresetTestIDs::push));
}

TEST (PresetManager, APresetNeverUnlocksOrLocks)
{
    Fixture f;
    f.host.registry.setLocked (PresetTestIDs::push, true); // saved while locked: the file carries no lock flags
    ASSERT_TRUE (f.presets.savePreset (f.userFile ("Locked")));
    f.host.registry.setLocked (PresetTestIDs::push, false);
    // The file holds push at its default 0. Moving it to 33 first makes the load visible: it must
    // bring the value back to 0 although the parameter was locked when saved.
    f.host.set (PresetTestIDs::push, 33.0f);
    ASSERT_TRUE (f.presets.loadPreset (f.userPreset ("Locked")));
    EXPECT_FALSE (f.host.registry.isLocked (PresetTestIDs::push));
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::push), 0.0f) << "the unlocked parameter follows the preset";
}

TEST (PresetManager, SavedFileHoldsNoLocksNoExcludedParametersAndNamesItself)
{
    Fixture f;
    f.host.registry.setLocked (PresetTestIDs::drive, true);
    f.host.set (PresetTestIDs::push, 42.0f);
    const auto file = f.userFile ("Glue");
    ASSERT_TRUE (f.presets.savePreset (file));

    const auto tree = readTree (file);
    ASSERT_TRUE (tree.hasType (PresetTestHost::stateType));
    for (const auto& child : tree)
    {
        EXPECT_FALSE (child.hasType ("locked_param"));
        // Visible parameters are keyed by "id" and hidden ones by "param_name", so both properties
        // are compared. A property the child lacks yields a void value, which matches no ID.
        for (const char* excluded : { PresetTestIDs::ceiling, PresetTestIDs::quality, PresetTestIDs::help })
            EXPECT_FALSE (child.getProperty ("id") == excluded || child.getProperty ("param_name") == excluded) << excluded;
    }
    EXPECT_DOUBLE_EQ (static_cast<double> (tree.getChildWithProperty ("id", PresetTestIDs::push).getProperty ("value")), 42.0);
    EXPECT_TRUE (tree.getChildWithProperty ("param_name", PresetTestIDs::colour).isValid()) << "stored hidden parameters are written";
    const auto record = tree.getChildWithName ("Curr_Preset");
    // The record must name the file being written, not the preset that was current before the
    // save, or the preset would point elsewhere when loaded.
    EXPECT_EQ (record.getProperty ("Curr_File").toString(), file.getFullPathName());
    EXPECT_EQ (record.getProperty ("Curr_Cat").toString(), "User");
    EXPECT_EQ (f.presets.getCurrentPreset().file, file);
    // Checked without delivering messages first: the catalogue has to be up to date when
    // savePreset returns, even though a notification follows later.
    EXPECT_EQ (f.presets.getPresetsInCategory ("User").size(), 1) << "the new file joins the catalogue";
}

TEST (PresetManager, SavingTheSameNameTwiceKeepsOneFileWithTheSecondState)
{
    Fixture f;
    f.host.set (PresetTestIDs::push, 11.0f);
    const auto first = f.presets.getUserPresetFile ("Warm");
    ASSERT_TRUE (f.presets.savePreset (first));
    f.host.set (PresetTestIDs::push, 22.0f);
    // The name is asked for again while Warm.crv exists. An existing preset file does not cause a
    // numbered name, whereas an existing folder does, as the next test shows.
    const auto second = f.presets.getUserPresetFile ("Warm");
    ASSERT_TRUE (f.presets.savePreset (second));

    EXPECT_EQ (second, first);
    EXPECT_EQ (presetFilesBelow (f.root.get()), juce::Array<juce::File> { f.userFile ("Warm") }) << "no second file, no temporary left";
    EXPECT_DOUBLE_EQ (static_cast<double> (readTree (first).getChildWithProperty ("id", PresetTestIDs::push).getProperty ("value")), 22.0);
}

TEST (PresetManager, TypedNamesBecomeUniqueLegalFilesInsideTheUserFolder)
{
    Fixture f;
    const auto user = f.root.getChildFile ("User");
    user.getChildFile ("Taken").createDirectory();  // a folder named like the bare name
    user.getChildFile ("Take1").createDirectory();
    // Guards the "Mix v1.2" case: if ".2" were taken for an extension and replaced, the result
    // would be Mix v1.crv and a save would overwrite this file.
    user.getChildFile ("Mix v1.crv").replaceWithText ("another preset");

    // The expected name leaves out the extension, which is added in the comparison. For Take1 the
    // suffix is "_2" rather than "2", since Take12 would read as a different number.
    struct Case { juce::String typed, expectedName; };
    const Case cases[] = {
        { "Warm", "Warm" },
        { "../../escape", "escape" },                 // no way up
        { "/etc/passwd", "etcpasswd" },               // no absolute path
        { "a/b\\c", "abc" },                          // no separators
        { ".hidden", "hidden" },                      // never a hidden file
        { " . .. dots", "dots" },
        { juce::String ("tab\tnew\nline") + juce::String::charToString (0x7f) + "del", "tabnewlinedel" },
        { "Taken", "Taken2" },                        // a folder of that name is kept
        { "Take1", "Take1_2" },
        { "Mix v1.2", "Mix v1.2" },                   // a dot in the name is not an extension
    };
    for (const auto& c : cases)
    {
        const auto file = f.presets.getUserPresetFile (c.typed);
        EXPECT_EQ (file.getParentDirectory(), user) << c.typed;
        EXPECT_EQ (file.getFileName(), c.expectedName + ".crv") << c.typed;
    }

    // The character takes two bytes in UTF-8, so 400 of them make 800 bytes. The limit counts
    // bytes, not characters, and a test with plain ASCII could not tell the two apart.
    const juce::String longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 400); // 800 bytes
    const auto longFile = f.presets.getUserPresetFile (longName);
    EXPECT_EQ (longFile.getParentDirectory(), user);
    EXPECT_LE (longFile.getFileNameWithoutExtension().getNumBytesAsUTF8(), static_cast<size_t> (PresetManager::maxNameBytes));
    EXPECT_TRUE (f.presets.savePreset (longFile)) << "an over-long name is cut to one the file system takes";

    for (const char* nothingLegal : { "", "..", "...", "/", " \t " })
    {
        // A name with no legal character left gives an empty File, and savePreset must refuse that
        // value, so callers may pass the result straight on.
        EXPECT_EQ (f.presets.getUserPresetFile (nothingLegal), juce::File()) << "'" << nothingLegal << "'";
        EXPECT_FALSE (f.presets.savePreset (f.presets.getUserPresetFile (nothingLegal)));
    }
    // Resolved from the User folder, "../../escape" would land exactly in the root's parent, so
    // that is the folder searched.
    EXPECT_EQ (f.root.get().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.crv").size(), 0)
        << "nothing was written next to the root";
}

TEST (PresetManager, AFailedSaveLeavesTheOldPresetIntact)
{
    Fixture f;
    f.host.set (PresetTestIDs::push, 11.0f);
    const auto file = f.userFile ("Warm");
    ASSERT_TRUE (f.presets.savePreset (file));
    juce::MemoryBlock before;
    file.loadFileAsData (before);
    f.presets.loadPreset (f.userPreset ("Warm"));

    // The disk fills up: writes past 16 bytes fail as on a full disk.
    f.host.set (PresetTestIDs::push, 22.0f);
    rlimit original {};
    getrlimit (RLIMIT_FSIZE, &original);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
    // returns an error instead, and that is the path savePreset has to handle.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = original;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    tiny.rlim_cur = 16;
    setrlimit (RLIMIT_FSIZE, &tiny);
    // The limit holds for the whole process, so the result is only stored here and checked once
    // the limit and the handler are back. Otherwise a report written to a file could fail too.
    const bool saved = f.presets.savePreset (file);
    setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before) << "the old preset survives a write that fails";
    EXPECT_EQ (presetFilesBelow (f.root.get()), juce::Array<juce::File> { file }) << "the partial file is removed";
    EXPECT_EQ (f.presets.getCurrentPreset().file, file);
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::push), 22.0f) << "a failed save changes no setting";

    EXPECT_FALSE (f.presets.savePreset (f.root.getChildFile ("User"))) << "a folder is never written over";
    EXPECT_TRUE (f.root.getChildFile ("User").isDirectory());
}

TEST (PresetManager, FilesThatAreNotPresetsChangeNothing)
{
    Fixture f;
    f.host.set (PresetTestIDs::push, 12.0f);
    ASSERT_TRUE (f.presets.savePreset (f.userFile ("Good")));
    juce::MemoryBlock good;
    f.userFile ("Good").loadFileAsData (good);

    // Both values differ from those in Good.crv (push 12, colour 0), so a file that is partly
    // applied before being refused can't go unnoticed.
    f.host.set (PresetTestIDs::push, 34.0f);
    f.host.set (PresetTestIDs::colour, 1.0f);
    const auto before = f.host.snapshot();
    // Kept beside the snapshot because the snapshot covers only values and lock flags. A stray
    // child or property added to the tree would show up only here.
    const auto stateBefore = f.host.registry.valueTreeState->copyState();
    const auto bad = f.userFile ("Bad");
    const Preset badPreset { bad, PresetManager::UserCat };

    // Writes the bytes as Bad.crv and requires a refused load that leaves values, locks, state
    // tree and current preset alone. An ASSERT in here leaves the lambda only, so the loops below
    // go on to their next input.
    auto expectNothingChanges = [&] (const void* data, size_t size, const juce::String& what)
    {
        bad.replaceWithData (data, size);
        // Replacing a file with no data deletes it in JUCE. Creating it again makes this the case
        // of an empty file instead of a missing one.
        if (size == 0)
            bad.create();
        EXPECT_FALSE (f.presets.loadPreset (badPreset)) << what;
        ASSERT_EQ (f.host.snapshot(), before) << what;
        ASSERT_TRUE (f.host.registry.valueTreeState->state.isEquivalentTo (stateBefore)) << what;
        ASSERT_EQ (f.presets.getCurrentPreset().file, f.userFile ("Good")) << what << " must not become current";
    };

    expectNothingChanges (nullptr, 0, "empty file");
    // Tries each proper prefix, from one byte to one short of the full size, so even the loss of
    // the last byte has to be noticed.
    for (size_t n = 1; n < good.getSize(); ++n)
        expectNothingChanges (good.getData(), n, "truncated to " + juce::String (n) + " bytes");

    juce::MemoryBlock otherRoot;
    {
        juce::MemoryOutputStream out (otherRoot, false);
        auto tree = readTree (f.userFile ("Good"));
        juce::ValueTree foreign ("Other_state");
        // Properties and children are the same as in the good preset, so the root type is the only
        // reason left to refuse it.
        foreign.copyPropertiesAndChildrenFrom (tree, nullptr);
        foreign.writeToStream (out);
    }
    expectNothingChanges (otherRoot.getData(), otherRoot.getSize(), "a tree of another root type");

    juce::MemoryBlock huge (good);
    // One byte over the limit. The tree at the front is complete, so a reader that ignored the
    // tail would accept the file; the size has to decide.
    huge.setSize (static_cast<size_t> (PresetManager::maxPresetFileBytes) + 1, true); // valid tree, zero padding
    expectNothingChanges (huge.getData(), huge.getSize(), "a file too large to be a preset");

    // The fixed seed makes each run produce the same inputs, so a failing trial number can be
    // reproduced. The mutations below continue the same sequence, so changing the noise loop
    // changes them too.
    juce::Random random (7);
    for (int trial = 0; trial < 300; ++trial)
    {
        juce::MemoryBlock noise (static_cast<size_t> (1 + random.nextInt (4096)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        expectNothingChanges (noise.getData(), noise.getSize(), "random bytes, trial " + juce::String (trial));
    }

    // Flipped bytes may still make a valid preset (a changed digit); whatever loads must stay sane.
    for (int trial = 0; trial < 1000; ++trial)
    {
        juce::MemoryBlock mutated (good);
        auto* bytes = static_cast<juce::uint8*> (mutated.getData());
        // Alters one to four bytes, depending on the trial. The XOR operand lies between 1 and
        // 255, never 0, so each step really changes the byte it hits.
        for (int k = 0; k < 1 + trial % 4; ++k)
            bytes[random.nextInt (static_cast<int> (mutated.getSize()))] ^= static_cast<juce::uint8> (1 + random.nextInt (255));
        bad.replaceWithData (mutated.getData(), mutated.getSize());
        // The result is ignored on purpose, since a mutated file may be accepted or refused. What
        // one trial loads stays in place for the next, so only finite values can be demanded.
        f.presets.loadPreset (badPreset);
        for (const auto& [id, value] : f.host.snapshot())
            ASSERT_TRUE (std::isfinite (value)) << id << " in trial " << trial;
    }
}

TEST (PresetManager, AMissingPresetOnlyRefreshesTheCatalogue)
{
    Fixture f;
    ASSERT_TRUE (f.presets.savePreset (f.userFile ("Gone")));
    f.host.set (PresetTestIDs::push, 5.0f);
    // Deleted without telling the manager, so its catalogue still lists the preset until the
    // failed load makes it scan again.
    f.userFile ("Gone").deleteFile();
    EXPECT_FALSE (f.presets.loadPreset (f.userPreset ("Gone")));
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::push), 5.0f);
    EXPECT_EQ (f.presets.getPresetsInCategory ("User").size(), 0);
}

TEST (PresetManager, LoadingFromAnotherThreadHappensOnTheMessageThread)
{
    Fixture f;
    ASSERT_TRUE (f.presets.savePreset (f.userFile ("P")));
    f.host.set (PresetTestIDs::push, 50.0f);

    // Starts as true so that the check below fails unless the thread ran and loadPreset returned
    // false.
    bool appliedOnCaller = true;
    std::thread other ([&] { appliedOnCaller = f.presets.loadPreset (f.userPreset ("P")); });
    // The message thread is blocked here and delivers nothing until line of control reaches
    // deliverPostedMessages, so the check for 50 can't race with the posted load.
    other.join();
    EXPECT_FALSE (appliedOnCaller);
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::push), 50.0f) << "nothing is loaded off the message thread";

    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    // The file was saved with push at its default, hence 0.
    EXPECT_FLOAT_EQ (f.host.get (PresetTestIDs::push), 0.0f);
    EXPECT_EQ (f.presets.getCurrentPreset().file, f.userFile ("P"));
}

TEST (PresetManager, NotificationsArriveOnTheMessageThreadAndNeverAfterDestruction)
{
    // Declared outside both scopes so that it outlives each manager it is registered with; it is
    // not removed by hand.
    RecordingListener heard;
    {
        Fixture f;
        f.presets.addListener (&heard);
        ASSERT_TRUE (f.presets.savePreset (f.userFile ("Warm")));
        // Counts what arrived during savePreset itself. Delivery must then add at least one more,
        // which proves that a notification was queued.
        const auto heardAtOnce = heard.changed.size();
        ASSERT_TRUE (plumora::test::deliverPostedMessages());
        EXPECT_GT (heard.changed.size(), heardAtOnce) << "the save's own notification is posted";
        EXPECT_EQ (heard.changed.back(), "Warm");
        EXPECT_GE (heard.listChanges, 1) << "the new file changed the list";
        EXPECT_TRUE (heard.onMessageThread);
    }

    heard = {};
    {
        // Held by pointer so that the whole fixture can be destroyed between the save and the
        // delivery of its messages.
        auto doomed = std::make_unique<Fixture>();
        doomed->presets.addListener (&heard);
        ASSERT_TRUE (doomed->presets.savePreset (doomed->userFile ("Warm")));
        doomed.reset(); // with the save's notifications still queued
    }
    // Taken after the destruction, so calls made during the save belong to the baseline and only
    // late ones would raise the counts.
    const auto heardBefore = heard.changed.size();
    const auto listChangesBefore = heard.listChanges;
    ASSERT_TRUE (plumora::test::deliverPostedMessages()); // a touch of the dead manager would show under the address sanitizer
    EXPECT_EQ (heard.changed.size(), heardBefore);
    EXPECT_EQ (heard.listChanges, listChangesBefore);
}

TEST (PresetManager, ARestoredSessionFindsItsRenamedPresetByNameThenFallsBack)
{
    Fixture f;
    // Loud exists in two categories and Soft in one, so the cases below can tell a match within
    // the remembered category from a match found elsewhere.
    ASSERT_TRUE (f.presets.savePreset (f.root.getChildFile ("Factory/Loud.crv")));
    ASSERT_TRUE (f.presets.savePreset (f.root.getChildFile ("Mastering/Loud.crv")));
    ASSERT_TRUE (f.presets.savePreset (f.root.getChildFile ("Mastering/Soft.crv")));
    ASSERT_TRUE (plumora::test::deliverPostedMessages());

    struct Case { const char* rememberedFile; const char* category; const char* expectedFile; const char* why; };
    // Nothing is ever saved under Old, so the remembered path fails and the name has to decide.
    // Loud with Mastering must not pick the Factory file; Soft is not in Factory, so the search
    // has to widen.
    const Case cases[] = {
        { "Old/Loud.crv", "Mastering", "Mastering/Loud.crv", "same name, same category" },
        { "Old/Soft.crv", "Factory", "Mastering/Soft.crv", "same name in another category" },
        { "Old/Gone.crv", "Mastering", "", "no such name: the invalid preset" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock blob;
        f.host.getStateInformation (blob);
        auto session = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        auto record = session.getChildWithName ("Curr_Preset");
        // Only the record of the current preset is rewritten. The parameters stay as the host
        // saved them, so the blob is an ordinary session whose preset has moved.
        record.setProperty ("Curr_File", f.root.getChildFile (c.rememberedFile).getFullPathName(), nullptr);
        record.setProperty ("Curr_Cat", c.category, nullptr);
        juce::MemoryBlock restored;
        {
            juce::MemoryOutputStream out (restored, false);
            session.writeToStream (out);
        }
        ASSERT_TRUE (f.host.registry.loadState (restored.getData(), restored.getSize()));
        const auto expected = juce::String (c.expectedFile).isEmpty() ? juce::File() : f.root.getChildFile (c.expectedFile);
        EXPECT_EQ (f.presets.getCurrentPreset().file, expected) << c.why;
        EXPECT_EQ (f.presets.getCurrentPreset().name.toString(), expected == juce::File() ? "Default Preset" : expected.getFileNameWithoutExtension()) << c.why;
    }
}

TEST (PresetManager, IsModifiedWhileTheSettingsDifferFromTheCurrentPreset)
{
    Fixture f;
    EXPECT_FALSE (f.presets.isModified()) << "the defaults, before any preset";
    f.host.set (PresetTestIDs::push, 40.0f);
    f.host.set (PresetTestIDs::colour, 1.0f);
    ASSERT_TRUE (f.presets.savePreset (f.userFile ("Mine")));
    EXPECT_FALSE (f.presets.isModified()) << "a save clears it";

    struct Step { const char* id; float value; bool modified; const char* why; };
    // The steps build on each other: each starts from the values the one before left. The order
    // matters, as push and colour must be back at 40 and 1 before the excluded parameters are
    // tried.
    const Step steps[] = {
        { PresetTestIDs::push, 41.0f, true, "a preset parameter changed" },
        { PresetTestIDs::push, 40.0f, false, "and changed back" },
        { PresetTestIDs::colour, 0.0f, true, "a stored hidden value changed" },
        { PresetTestIDs::colour, 1.0f, false, "and changed back" },
        { PresetTestIDs::ceiling, -6.0f, false, "a parameter presets leave alone" },
        { PresetTestIDs::quality, 3.0f, false, "another one" },
    };
    for (const auto& s : steps)
    {
        f.host.set (s.id, s.value);
        EXPECT_EQ (f.presets.isModified(), s.modified) << s.why;
    }

    // Mine was saved with drive at 0, so 5 counts as a change and the load takes it back to 0.
    f.host.set (PresetTestIDs::drive, 5.0f);
    ASSERT_TRUE (f.presets.isModified());
    ASSERT_TRUE (f.presets.loadPreset (f.userPreset ("Mine")));
    EXPECT_FALSE (f.presets.isModified()) << "a load clears it";

    // A restored session counts as its own preset state.
    f.host.set (PresetTestIDs::drive, 7.0f);
    juce::MemoryBlock session;
    f.host.getStateInformation (session);
    f.host.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    EXPECT_EQ (f.presets.getCurrentPreset().name.toString(), "Mine");
    EXPECT_FALSE (f.presets.isModified());

    ASSERT_TRUE (f.userFile ("Mine").deleteFile());
    f.presets.rescanAndUpdate();
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_EQ (f.presets.getCurrentPreset().name.toString(), "Default Preset");
    // At this point push is 40, colour 1 and drive 7, none of them a default.
    EXPECT_TRUE (f.presets.isModified()) << "the loaded preset is gone: its settings are not saved anywhere";
}
