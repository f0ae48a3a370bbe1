#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plumora::render
{
/** A parameter value given on the command line, checked against the processor's own parameter
    before any audio is processed, and applied the way a host applies a change. */
class ParameterAssignment
{
public:
    /** Finds the host parameter `id` of `processor` and reads `valueText` either as a plain value in
        the parameter's range (its unit may follow: "-1 dB") or as one of the parameter's own texts
        ("WARM", "Off"). On failure returns a one-line reason and leaves `result` unchanged. */
    static juce::Result resolve (juce::AudioProcessor& processor, const juce::String& id,
                                 const juce::String& valueText, ParameterAssignment& result);

    /** Sets the normalised value through setValueNotifyingHost, as a host does; message thread. */
    void apply() const;

    juce::AudioProcessorParameterWithID* getParameter() const noexcept { return parameter; }
    /** The value the parameter will be set to, 0 to 1. */
    float getNormalisedValue() const noexcept { return normalisedValue; }

private:
    juce::AudioProcessorParameterWithID* parameter = nullptr;
    float normalisedValue = 0.0f;
};
} // namespace plumora::render
