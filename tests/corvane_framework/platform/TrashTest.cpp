// The freedesktop.org trash: items land in files/, each with an info record naming where it came
// from and when; names never collide; a trash that cannot be written leaves everything in place.
#include <gtest/gtest.h>
#include "corvane_framework/platform/Trash.h"
#include "support/TemporaryFolder.h"
#include <cstdlib>

using corvane::Trash;
using plumora::test::TemporaryFolder;

namespace
{
/** The key=value lines of an info record; "header" holds its first line. */
std::map<juce::String, juce::String> readRecord (const juce::File& record)
{
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    std::map<juce::String, juce::String> fields { { "header", lines[0] } };
    for (const auto& line : lines)
        if (line.contains ("="))
            fields[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
    return fields;
}

juce::File makeFile (const juce::File& file, const juce::String& content)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
    return file;
}
} // namespace

TEST (Trash, MovesTheFileAndWritesItsRecordCreatingTheFolders)
{
    TemporaryFolder temp;
    const auto original = makeFile (temp.getChildFile ("presets/User/Warm Glue.crv"), "state");
    const Trash trash (temp.getChildFile ("data/Trash")); // neither the trash nor its parent exist yet

    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    ASSERT_TRUE (trash.moveToTrash (original));
    const auto after = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2);

    EXPECT_FALSE (original.exists());
    const auto trashed = trash.getFilesFolder().getChildFile ("Warm Glue.crv");
    EXPECT_EQ (trashed.loadFileAsString(), "state");

    const auto record = readRecord (trash.getInfoFolder().getChildFile ("Warm Glue.crv.trashinfo"));
    EXPECT_EQ (record.at ("header"), "[Trash Info]");
    EXPECT_EQ (juce::URL::removeEscapeChars (record.at ("Path")), original.getFullPathName());
    EXPECT_FALSE (record.at ("Path").containsChar (' ')) << "the path must be URI-escaped: " << record.at ("Path");

    // Local time, "YYYY-MM-DDThh:mm:ss".
    const auto date = record.at ("DeletionDate");
    ASSERT_EQ (date.length(), 19) << date;
    const auto deleted = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                     date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                     date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
    EXPECT_EQ (date[10], 'T');
    EXPECT_TRUE (deleted >= before && deleted <= after) << "DeletionDate " << date << " is not the time of deletion";
}

TEST (Trash, CollidingNamesGetANumberAndEachRecordItsOwnOrigin)
{
    TemporaryFolder temp;
    const Trash trash (temp.getChildFile ("Trash"));
    // An orphaned record (its file already purged) still owns its name.
    makeFile (trash.getInfoFolder().getChildFile ("Warm.2.crv.trashinfo"), "[Trash Info]\n");

    const auto first = makeFile (temp.getChildFile ("a/Warm.crv"), "first");
    const auto second = makeFile (temp.getChildFile ("b/Warm.crv"), "second");
    const auto third = makeFile (temp.getChildFile ("c/Warm.crv"), "third");
    ASSERT_TRUE (trash.moveToTrash (first));
    ASSERT_TRUE (trash.moveToTrash (second));
    ASSERT_TRUE (trash.moveToTrash (third));

    struct Expected { const char* name; juce::File origin; const char* content; };
    for (const auto& e : { Expected { "Warm.crv", first, "first" }, Expected { "Warm.3.crv", second, "second" },
                           Expected { "Warm.4.crv", third, "third" } })
    {
        EXPECT_EQ (trash.getFilesFolder().getChildFile (e.name).loadFileAsString(), e.content) << e.name;
        const auto record = readRecord (trash.getInfoFolder().getChildFile (juce::String (e.name) + ".trashinfo"));
        EXPECT_EQ (juce::URL::removeEscapeChars (record.at ("Path")), e.origin.getFullPathName()) << e.name;
    }
}

TEST (Trash, PathsAreEscapedByteByByte)
{
    struct Case { const char* path; const char* encoded; };
    const Case cases[] = {
        { "/tmp/plain/A-b_c.~(1)!*'.crv", "/tmp/plain/A-b_c.~(1)!*'.crv" },
        { "/tmp/a b/Mix v1.2.crv", "/tmp/a%20b/Mix%20v1.2.crv" },
        { "/tmp/100%#?&=.crv", "/tmp/100%25%23%3F%26%3D.crv" },
        { "/tmp/B\xc3\xbchne.crv", "/tmp/B%C3%BChne.crv" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Trash::encodePath (juce::String::fromUTF8 (c.path)), c.encoded) << c.path;
}

TEST (Trash, AFailedMoveLeavesTheItemAndNoRecord)
{
    TemporaryFolder temp;
    const auto item = makeFile (temp.getChildFile ("User/Keep.crv"), "keep");

    // A file where the trash folder should be: the folders cannot be made (permissions would not
    // stop a test running as root).
    makeFile (temp.getChildFile ("blocked/Trash"), "not a folder");
    EXPECT_FALSE (Trash (temp.getChildFile ("blocked/Trash")).moveToTrash (item));
    EXPECT_EQ (item.loadFileAsString(), "keep");

    // The record is written, then the move fails: a folder cannot go into the trash inside it.
    const Trash inside (temp.getChildFile ("User/Trash"));
    EXPECT_FALSE (inside.moveToTrash (temp.getChildFile ("User")));
    EXPECT_TRUE (item.existsAsFile());
    EXPECT_EQ (inside.getInfoFolder().getNumberOfChildFiles (juce::File::findFiles), 0) << "the record of a failed move is left behind";

    EXPECT_FALSE (Trash (temp.getChildFile ("Trash")).moveToTrash (temp.getChildFile ("missing.crv")));
}

TEST (Trash, TheUsersTrashFollowsXdgDataHome)
{
    TemporaryFolder temp;
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ::setenv ("XDG_DATA_HOME", temp.get().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (Trash::forCurrentUser().getFolder(), temp.getChildFile ("Trash"));
    ::setenv ("XDG_DATA_HOME", "relative/data", 1); // ignored, as the XDG rules say
    EXPECT_EQ (Trash::forCurrentUser().getFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));
    ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}
