/*
 * Turns a table of parameter changes into preset files by driving a real processor: each
 * definition is applied to a new instance, saved through its preset manager, checked, and
 * rewritten with a path that holds on other machines. makePresetFile reports failure as an empty
 * block, which writeAll turns into an error. getEmbedded does not use that route and lists the
 * files already built into the binary.
 */
#include "FactoryPresets.h"
#include "corvane_framework/params/ValueTreeStreamValidator.h"
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include <FactoryPresetData.h>

const std::vector<FactoryPresets::Definition>& FactoryPresets::getDefinitions()
{
    // OUTPUT MAX and the engine settings are not part of presets, so a preset shapes the sound
    // through the chain's controls and the two gains only.
    static const std::vector<Definition> definitions {
        { "Default Preset", {} },
        { "Gentle Mastering", { { ParamIDs::push, 25.0f }, { ParamIDs::harmonics, 10.0f }, { ParamIDs::dimension, 10.0f } } },
        { "Loud Master", { { ParamIDs::inputGain, 3.0f }, { ParamIDs::push, 70.0f }, { ParamIDs::harmonics, 25.0f }, { ParamIDs::harmonicsType, 0.0f }, { ParamIDs::focus, 55.0f } } },
        { "Warm Glue", { { ParamIDs::push, 40.0f }, { ParamIDs::harmonics, 45.0f }, { ParamIDs::harmonicsType, 2.0f }, { ParamIDs::focus, 40.0f } } },
        { "Wide and Open", { { ParamIDs::push, 30.0f }, { ParamIDs::dimension, 60.0f }, { ParamIDs::focus, 60.0f }, { ParamIDs::harmonics, 10.0f } } },
        // One decibel below the ceiling leaves room for the inter-sample peaks of later encoding.
        { "Broadcast Safe", { { ParamIDs::push, 50.0f }, { ParamIDs::harmonics, 5.0f }, { ParamIDs::outputGain, -1.0f } } },
    };
    return definitions;
}

juce::MemoryBlock FactoryPresets::makePresetFile (const Definition& definition)
{
    // The random name keeps runs that happen at the same time out of each other's folders.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("plumora-factory-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {});
    // Declared outside the inner scope so that it outlives the processor, which is gone before its
    // folder is deleted.
    juce::MemoryBlock result;
    {
        CorvaneAudioProcessor processor (corvane::PresetFolders::below (scratch, "Plumora"));
        // Parameters not listed keep the values of a new processor, so "Default Preset" passes
        // through here unchanged.
        for (const auto& s : definition.settings)
            processor.getParameterManager().setValue (s.id, s.value);

        const auto relative = corvane::PresetManager::FacDefaults.toString() + "/" + definition.name + ".crv";
        const auto file = processor.getPresetRootDirectory().getChildFile (relative);
        juce::MemoryBlock saved;
        if (processor.getPresetManager().savePreset (file) && file.loadFileAsData (saved)
            && corvane::ValueTreeStreamValidator::isWellFormed (saved.getData(), saved.getSize()))
        {
            // The path is replaced in the saved tree, not in the processor, so "Warm Glue" names
            // itself "Factory/Warm Glue.crv" and not a place in the scratch folder.
            auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
            tree.getChildWithName (corvane::PresetManager::CurrentPresetTreeId)
                .setProperty (corvane::PresetManager::CurrentPresetFileId, relative, nullptr);
            // The stream trims result to the bytes written when it is destroyed at the end of this
            // scope.
            juce::MemoryOutputStream out (result, false);
            tree.writeToStream (out);
        }
    }
    scratch.deleteRecursively();
    return result;
}

juce::Result FactoryPresets::writeAll (const juce::File& folder)
{
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    // Stops at the first failure; presets written before it stay in the folder.
    for (const auto& definition : getDefinitions())
    {
        const auto bytes = makePresetFile (definition);
        const auto file = folder.getChildFile (juce::String (definition.name) + ".crv");
        // Emptiness is tested first because replaceWithData deletes the existing file when given
        // no bytes.
        if (bytes.isEmpty() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }
    return juce::Result::ok();
}

std::vector<corvane::PresetInstaller::Embedded> FactoryPresets::getEmbedded()
{
    std::vector<corvane::PresetInstaller::Embedded> presets;
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
        // Both tables share the index; the original file name is used because the resource name is
        // altered into a C++ identifier.
        presets.push_back ({ juce::String::fromUTF8 (FactoryPresetData::originalFilenames[i]), data, static_cast<size_t> (size) });
    }
    return presets;
}
