#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvane
{
/** Framework base of the maker's processors: a juce::AudioProcessor that can save its current
    settings as a named user preset (the save screen calls it). */
class CorvanePluginProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    /** Saves the current settings as a user preset named name (message thread); returns whether
        the preset was written. */
    virtual bool savePreset (const juce::String& name) = 0;
};
} // namespace corvane
