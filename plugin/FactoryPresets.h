#pragma once

#include "corvane_framework/presets/PresetInstaller.h"
#include <vector>

/** The factory presets shipped with the plug-in: each is the default settings with a few parameters
    changed, written as a preset file through the processor's own state and preset save. */
struct FactoryPresets
{
    /** One parameter of a preset, as a plain value. */
    struct Setting
    {
        const char* id;
        float value;
    };

    struct Definition
    {
        const char* name;
        std::vector<Setting> settings;
    };

    /** The set, "Default Preset" first. */
    static const std::vector<Definition>& getDefinitions();

    /** The bytes of one preset file, the same on every machine: the file names itself relative to the
        preset root ("Factory/<name>.crv"), since it is made on one machine and installed on another. */
    static juce::MemoryBlock makePresetFile (const Definition& definition);

    /** Writes every preset as folder/<name>.crv, creating the folder. */
    static juce::Result writeAll (const juce::File& folder);

    /** The committed preset files (resources/presets/Factory) as built into the binary. */
    static std::vector<corvane::PresetInstaller::Embedded> getEmbedded();
};
