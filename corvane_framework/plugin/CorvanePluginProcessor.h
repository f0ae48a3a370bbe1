#pragma once

#include "corvane_framework/presets/PresetManager.h"

namespace corvane
{
/** Framework base of the maker's processors: a juce::AudioProcessor with a preset manager that can
    save its current settings as a named user preset (the save screen calls it). */
class CorvanePluginProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    /** Saves the current settings as a user preset named name (message thread); returns whether
        the preset was written. */
    virtual bool savePreset (const juce::String& name) = 0;
    /** The processor's preset manager, alive as long as the processor. */
    virtual PresetManager& getPresetManager() noexcept = 0;
};
} // namespace corvane
