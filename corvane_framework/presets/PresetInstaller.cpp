#include "PresetInstaller.h"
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
        // link() never replaces an existing name, unlike a rename: a file that appeared meanwhile stays.
        if (temporary.replaceWithData (preset.data, preset.size)
            && ::link (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            ++written;
        temporary.deleteFile();
    }
    return written;
}
} // namespace corvane
