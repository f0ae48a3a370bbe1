#pragma once

#include "corvane_framework/params/ParameterManager.h"

namespace plumora::render
{
/** A parameter value given on the command line, checked against the processor's own parameter
    before any audio is processed, and applied the way a host applies a change. */
class ParameterAssignment
{
public:
    /** Finds the host parameter `id` of `processor` and reads `valueText` either as a plain value in
        the parameter's range (its unit may follow: "-1 dB") or as one of the parameter's own texts
        ("WARM", "Off"). A hidden setting of the processing in the processor's registry (one the host never
        sees, such as "truepeak") takes a plain value in its range or one of its texts ("Precise"). On failure returns
        a one-line reason and leaves `result` unchanged. */
    static juce::Result resolve (juce::AudioProcessor& processor, const juce::String& id,
                                 const juce::String& valueText, ParameterAssignment& result);

    /** Sets the normalised value through setValueNotifyingHost, as a host does, or a hidden setting
        through its registry; message thread. */
    void apply() const;

    /** The host parameter, or null for a hidden setting. */
    juce::AudioProcessorParameterWithID* getParameter() const noexcept { return parameter; }
    /** The value the parameter will be set to, 0 to 1. */
    float getNormalisedValue() const noexcept { return normalisedValue; }

private:
    static juce::Result resolveHidden (corvane::ParameterManager& registry, const juce::String& id,
                                       const juce::String& valueText, ParameterAssignment& result);

    juce::AudioProcessorParameterWithID* parameter = nullptr;
    float normalisedValue = 0.0f;
    corvane::ParameterManager* hiddenRegistry = nullptr;
    juce::String hiddenId;
    float hiddenValue = 0.0f;
};
} // namespace plumora::render
