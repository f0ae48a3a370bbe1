/*
 * Moves an item into a trash folder in steps that can be undone: make the folders, write a record
 * under a free name, then move the item to that same name. The record comes first because creating
 * it exclusively is what claims the name, even against another process. If the move fails, the
 * record is deleted, which frees the name again. A rename does the move where it can; a file on
 * another file system is copied and then deleted.
 */
#include "Trash.h"
#include "XdgFolders.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane
{
namespace
{
/** Creates folder with owner-only access (the trash holds the user's private files) when missing. */
bool makePrivateFolder (const juce::File& folder)
{
    // An existing folder is accepted with the permissions it has; 0700 applies only to one created
    // here.
    if (folder.isDirectory())
        return true;
    if (! folder.getParentDirectory().createDirectory())
        return false;
    // When mkdir fails because another process made the folder in between, the second test still
    // accepts it.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** Writes the whole text to a new file that must not exist yet (O_EXCL makes the name ours). */
enum class Created { yes, nameTaken, failed };
Created createExclusively (const juce::File& file, const juce::String& text)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Created::nameTaken : Created::failed;

    const auto* bytes = text.toRawUTF8();
    auto remaining = static_cast<size_t> (text.getNumBytesAsUTF8());
    bool ok = true;
    // One write may take only part of the text or be interrupted by a signal, so the loop goes on
    // from the first unwritten byte.
    while (ok && remaining > 0)
    {
        const auto written = ::write (fd, bytes, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
        {
            bytes += written;
            remaining -= static_cast<size_t> (written);
        }
    }
    // close stands first so that the descriptor is released even after a failed write; its own
    // failure counts too.
    ok = (::close (fd) == 0) && ok;
    if (! ok)
        file.deleteFile();
    return ok ? Created::yes : Created::failed;
}

/** Moves item to target, copying a file that lies on another file system and then removing it. */
bool moveItem (const juce::File& item, const juce::File& target)
{
    if (::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    // Across file systems only a file is copied; a folder is refused and stays where it was.
    if (errno != EXDEV || ! item.existsAsFile())
        return false;
    if (! item.copyFileTo (target))
    {
        target.deleteFile();
        return false;
    }
    if (item.deleteFile())
        return true;
    // The original could not be removed, so the copy goes, leaving the item in one place only.
    target.deleteFile();
    return false;
}
} // namespace

Trash::Trash (const juce::File& trashFolder) : folder (trashFolder) {}

Trash Trash::forCurrentUser()
{
    return Trash (XdgFolders::dataHome().getChildFile ("Trash"));
}

juce::String Trash::encodePath (const juce::String& absolutePath)
{
    static constexpr const char* unreserved = "-_.!~*'()/";
    juce::String encoded;
    for (const auto* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        // Works on UTF-8 bytes, so a space becomes %20 and é becomes %C3%A9. The loop ends before
        // the zero byte, which strchr would find in any string.
        if ((c < 0x80 && juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c))) || std::strchr (unreserved, c) != nullptr)
            encoded += static_cast<char> (c);
        else
            encoded += "%" + juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

bool Trash::makeFolders() const
{
    return makePrivateFolder (folder) && makePrivateFolder (getFilesFolder()) && makePrivateFolder (getInfoFolder());
}

juce::String Trash::reserveName (const juce::File& item, const juce::String& record) const
{
    // Like file managers do: "Warm.crv", then "Warm.2.crv", "Warm.3.crv", ...
    const auto stem = item.getFileNameWithoutExtension();
    const auto extension = item.getFileExtension();
    for (int n = 1; n <= 10000; ++n)
    {
        const auto name = n == 1 ? item.getFileName() : stem + "." + juce::String (n) + extension;
        // An item can lie here without a record; a rename could replace it, so its name is passed
        // over.
        if (getFilesFolder().getChildFile (name).exists())
            continue;
        switch (createExclusively (getInfoFolder().getChildFile (name + ".trashinfo"), record))
        {
            case Created::yes:       return name;
            case Created::nameTaken: continue;
            case Created::failed:    return {};
        }
    }
    return {};
}

bool Trash::moveToTrash (const juce::File& item) const
{
    if (! item.exists() || ! makeFolders())
        return false;

    const auto record = "[Trash Info]\nPath=" + encodePath (item.getFullPathName())
                      + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto name = reserveName (item, record);
    if (name.isEmpty())
        return false;

    if (moveItem (item, getFilesFolder().getChildFile (name)))
        return true;
    getInfoFolder().getChildFile (name + ".trashinfo").deleteFile();
    return false;
}
} // namespace corvane
