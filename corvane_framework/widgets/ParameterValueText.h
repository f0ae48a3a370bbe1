#pragma once

#include "corvane_framework/params/ParameterManager.h"

namespace corvane
{
/** The host text of a parameter value: the choice name for a Choice parameter, else the value text. */
struct ParameterValueText
{
    /** Throws std::out_of_range for an unregistered ID. */
    static juce::String of (const ParameterManager& registry, const juce::String& parameterID, double value);
};
} // namespace corvane
