#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
/** A trash can as the freedesktop.org Trash specification lays it out: a trashed item goes to
    files/NAME and gets a record info/NAME.trashinfo with its original path and deletion date, so a
    file manager shows where it came from and can put it back. JUCE's own File::moveToTrash on Linux
    needs an existing trash folder and writes no record. Message thread (or any one thread). */
class Trash
{
public:
    /** The trash can in folder (which need not exist yet). */
    explicit Trash (const juce::File& folder);
    /** The user's home trash: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash). */
    static Trash forCurrentUser();

    /** Moves a file (or a folder on the same file system) into the trash under a name not yet used
        there, creating the trash folders when missing. Returns whether it is in the trash now; on
        failure the item stays where it was and the trash holds nothing new. */
    bool moveToTrash (const juce::File& item) const;

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getFilesFolder() const { return folder.getChildFile ("files"); }
    juce::File getInfoFolder() const { return folder.getChildFile ("info"); }

    /** The record's Path value: the absolute path, UTF-8 bytes other than unreserved URI characters
        and '/' written as %XX. */
    static juce::String encodePath (const juce::String& absolutePath);

private:
    bool makeFolders() const;
    /** Creates info/NAME.trashinfo exclusively for a name free in both folders; the record's file
        reserves the name. Returns the name, or an empty string when none could be reserved. */
    juce::String reserveName (const juce::File& item, const juce::String& record) const;

    juce::File folder;
};
} // namespace corvane
