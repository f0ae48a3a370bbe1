#include "PresetInstaller.h"
#include <cerrno>
#include <unistd.h>

namespace corvane
{
int PresetInstaller::installMissing (const juce::File& folder, const std::vector<Embedded>& presets)
{
    if (! folder.createDirectory())
        return 0;

    int written = 0;
    for (const auto& preset : presets)
    {
        const auto target = folder.getChildFile (preset.fileName);
        if (preset.size == 0 || target.exists())
            continue;

        const auto temporary = folder.getNonexistentChildFile ("." + preset.fileName, ".tmp", false);
        if (! temporary.replaceWithData (preset.data, preset.size))
            continue;
        // link() never replaces an existing name, unlike a rename: a file that appeared meanwhile
        // stays. A file system without hard links gets the rename, checked just before.
        const int linked = ::link (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
        if (linked == 0 || (errno != EEXIST && ! target.exists() && temporary.moveFileTo (target)))
            ++written;
        temporary.deleteFile();
    }
    return written;
}
} // namespace corvane
