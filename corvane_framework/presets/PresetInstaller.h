#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace corvane
{
/** Puts presets carried inside the binary into a preset folder: each one whose file is missing is
    written there, so a new account, a copied bundle or a removed file gets the shipped set back. A
    file (or folder) of that name already there is never touched, whatever it holds. Any thread;
    several processes may install into one folder at once. */
struct PresetInstaller
{
    /** One preset as shipped: its file name ("Loud Master.crv") and its bytes. */
    struct Embedded
    {
        juce::String fileName;
        const void* data = nullptr;
        size_t size = 0;
    };

    /** Creates folder when missing and writes every missing preset; returns how many were written.
        Each file appears whole or not at all: it is written beside its place under a hidden name,
        then linked there only if the name is still free (renamed there on a file system without
        hard links). */
    static int installMissing (const juce::File& folder, const std::vector<Embedded>& presets);
};
} // namespace corvane
