/*
 * Lists, loads and saves presets through the processor's preset manager, turning each failure into
 * a message for the command line. Loading tries the text as a file path first and falls back to a
 * search of the catalogue by name. Saving changes the processor itself, because the assignments
 * are applied to it before the preset is written.
 */
#include "PresetActions.h"

namespace plumora::render
{
using corvane::PresetManager;

namespace
{
juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

std::optional<PresetManager::Preset> findByName (const PresetManager& presets, const juce::String& text)
{
    // The split is at the last slash, so "A/B/C" means preset "C" in category "A/B". Without a
    // category, or with an empty one as in "/C", every category is searched and the first match in
    // catalogue order wins.
    const bool withCategory = text.containsChar ('/');
    const auto category = withCategory ? text.upToLastOccurrenceOf ("/", false, false) : juce::String();
    const auto name = withCategory ? text.fromLastOccurrenceOf ("/", false, false) : text;
    for (const auto& c : presets.getCategories())
        if (category.isEmpty() || c == category)
            for (const auto& p : presets.getPresetsInCategory (c))
                if (p.name.toString() == name)
                    return p;
    return std::nullopt;
}
} // namespace

juce::String PresetActions::list (corvane::CorvanePluginProcessor& processor)
{
    auto& presets = processor.getPresetManager();
    presets.rescanAndUpdate();
    juce::String text;
    for (const auto& c : presets.getCategories())
        for (const auto& p : presets.getPresetsInCategory (c))
            text << c << "\t" << p.name.toString() << "\t" << p.file.getFullPathName() << "\n";
    return text;
}

juce::Result PresetActions::load (corvane::CorvanePluginProcessor& processor, const juce::String& fileOrName, const juce::File& workingDirectory)
{
    auto& presets = processor.getPresetManager();
    // An absolute path is taken as it stands. An existing file or folder of this name hides a
    // catalogue preset with the same name.
    const auto file = workingDirectory.getChildFile (fileOrName);
    std::optional<PresetManager::Preset> preset;
    if (file.existsAsFile())
    {
        // A file outside the preset root is named after its folder, as a category folder would be.
        const auto folderName = file.getParentDirectory().getFileName();
        const auto category = file.isAChildOf (presets.getRootDirectory()) || folderName.isEmpty()
                                  ? presets.getCatFromLocation (file)
                                  : juce::Identifier (folderName);
        preset = PresetManager::Preset (file, category);
    }
    else if (file.isDirectory())
        return juce::Result::fail ("cannot load preset " + quoted (file.getFullPathName()) + ": it is a folder");
    else
        preset = findByName (presets, fileOrName);

    if (! preset.has_value())
        return juce::Result::fail ("no preset file or preset named " + quoted (fileOrName) + " (see --list-presets)");
    if (! presets.loadPreset (*preset))
        return juce::Result::fail ("cannot load preset " + quoted (preset->file.getFullPathName()) + ": not a preset of "
                                   + processor.getName() + " (empty, damaged or too large)");
    return juce::Result::ok();
}

juce::Result PresetActions::save (corvane::CorvanePluginProcessor& processor, const juce::String& name,
                                  const std::vector<ParameterAssignment>& assignments, juce::File& saved)
{
    // savePreset is given only a name, so the command line's values must already be in the
    // processor when it runs.
    for (const auto& a : assignments)
        a.apply();
    if (! processor.savePreset (name))
        return juce::Result::fail ("cannot save preset " + quoted (name) + ": the name has no usable characters, or the user preset folder "
                                   + quoted (processor.getPresetManager().getRootDirectory().getChildFile ("User").getFullPathName())
                                   + " cannot be written");
    // Read after the save, relying on the new preset having become the current one.
    saved = processor.getPresetManager().getCurrentPreset().file;
    return juce::Result::ok();
}
} // namespace plumora::render
