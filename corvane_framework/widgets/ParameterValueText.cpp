/*
 * Formats a value with the registered parameter's own converters, rounding to the nearest index
 * for a choice, so 1.6 gives entry 2.
 */
#include "ParameterValueText.h"

namespace corvane
{
juce::String ParameterValueText::of (const ParameterManager& registry, const juce::String& parameterID, double value)
{
    const auto& data = registry.getParamData (parameterID);
    if (data.type == ParameterManager::ParamType::Choice)
        return data.intToText (static_cast<int> (std::nearbyint (value)), 100);
    return data.floatToText (static_cast<float> (value), 100);
}
} // namespace corvane
