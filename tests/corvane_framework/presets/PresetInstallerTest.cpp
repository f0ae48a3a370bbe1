/*
 * Checks that shipped presets are copied from memory into a folder without disturbing what the
 * user has there. installMissing gets the folder and the embedded presets and returns how many
 * files it wrote, so the tests compare that count with what is on disk.
 */
#include <gtest/gtest.h>
#include "corvane_framework/presets/PresetInstaller.h"
#include "support/TemporaryFolder.h"

using corvane::PresetInstaller;

TEST (PresetInstaller, WritesOnlyTheMissingPresetsAndNeverTouchesWhatIsThere)
{
    const plumora::test::TemporaryFolder base;
    const auto folder = base.getChildFile ("presets/Factory");
    // Named strings keep the bytes alive for as long as the entries made from their data pointers
    // are used.
    const std::string a = "bytes of A", b = "bytes of B", c = "bytes of C";
    const std::vector<PresetInstaller::Embedded> shipped { { "A.crv", a.data(), a.size() }, { "B b.crv", b.data(), b.size() },
                                                           { "C.crv", c.data(), c.size() } };

    EXPECT_EQ (PresetInstaller::installMissing (folder, shipped), 3) << "a fresh folder, created on the way";
    EXPECT_EQ (folder.getChildFile ("B b.crv").loadFileAsString(), "bytes of B");

    // The user edited A, replaced C by a folder and deleted B.
    folder.getChildFile ("A.crv").replaceWithText ("the user's A");
    // Taken after the user's edit, so a rewrite can show up in the time as well as in the text.
    const auto aTime = folder.getChildFile ("A.crv").getLastModificationTime();
    folder.getChildFile ("C.crv").deleteFile();
    folder.getChildFile ("C.crv").createDirectory();
    folder.getChildFile ("B b.crv").deleteFile();

    // Only B is written. A exists with other content and C's name is taken by a folder, and both
    // count as present.
    EXPECT_EQ (PresetInstaller::installMissing (folder, shipped), 1);
    EXPECT_EQ (folder.getChildFile ("A.crv").loadFileAsString(), "the user's A");
    EXPECT_EQ (folder.getChildFile ("A.crv").getLastModificationTime(), aTime);
    EXPECT_TRUE (folder.getChildFile ("C.crv").isDirectory());
    EXPECT_EQ (folder.getChildFile ("B b.crv").loadFileAsString(), "bytes of B") << "a deleted preset comes back";
    EXPECT_EQ (PresetInstaller::installMissing (folder, shipped), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 3);
    // Counts hidden entries too, unlike the line before. Both give 3 (A, B and the folder C), so
    // nothing hidden remains.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3) << "no temporary file is left behind";
}

// "blocked" is a file, so no folder can be made below it. The call reports 0 and leaves that file
// as it was.
TEST (PresetInstaller, AFolderThatCannotBeCreatedWritesNothing)
{
    const plumora::test::TemporaryFolder base;
    base.getChildFile ("blocked").replaceWithText ("a file where the folder would go");
    const std::string a = "A";
    EXPECT_EQ (PresetInstaller::installMissing (base.getChildFile ("blocked/Factory"), { { "A.crv", a.data(), a.size() } }), 0);
    EXPECT_EQ (base.getChildFile ("blocked").loadFileAsString(), "a file where the folder would go");
}
