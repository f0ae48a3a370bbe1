/*
 * Turns an id and a text into a checked value, and sets that value later. `resolve` looks among
 * the host parameters first and falls back to the registry of a CorvanePluginProcessor, where
 * `resolveHidden` takes over. Both fill `result` just before they report success, so nothing is
 * half set. `apply` then sends the stored value down the route that was resolved; since an
 * assignment holds pointers into the processor, it is good only for that processor and only while
 * it lives.
 */
#include "ParameterAssignment.h"
#include "DecimalText.h"
#include "corvane_framework/plugin/CorvanePluginProcessor.h"
#include <cmath>
#include <optional>

namespace plumora::render
{
namespace
{
juce::AudioProcessorParameterWithID* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->getParameterID() == id)
                return withId;
    return nullptr;
}

juce::String listParameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->getParameterID());
    return ids.isEmpty() ? juce::String ("this processor has none") : "known: " + ids.joinIntoString (", ");
}

/** The whole text as a finite decimal number, optionally followed by the parameter's unit ("-1 dB", "50%"). */
std::optional<double> parsePlainValue (juce::String text, const juce::String& unit)
{
    text = text.trim();
    const auto trimmedUnit = unit.trim();
    // With the unit " dB", "-1 dB" loses its last two characters and then the space, leaving "-1"
    // for the number parser.
    if (trimmedUnit.isNotEmpty() && text.endsWithIgnoreCase (trimmedUnit))
        text = text.dropLastCharacters (trimmedUnit.length()).trimEnd();
    return DecimalText::parse (text);
}

/** The unit a continuous parameter shows after its number: its label, or else what follows the
    number in its own text ("50%" gives "%"), since the texts carry the unit when the label is empty. */
juce::String unitOf (const juce::AudioProcessorParameterWithID& parameter)
{
    if (parameter.getLabel().trim().isNotEmpty() || parameter.isDiscrete() || parameter.isBoolean())
        return parameter.getLabel();
    // The text of the default value serves as the sample. "50%" is cut at the percent sign, while
    // "3 dB" is cut at the space and gives " dB" with the space kept, which describeAccepted
    // allows for. A text of digits and signs alone gives no unit.
    const auto shown = parameter.getText (parameter.getDefaultValue(), 1024).trim();
    const int unitStart = shown.indexOfAnyOf (" abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%");
    return unitStart < 0 ? juce::String() : shown.substring (unitStart);
}

juce::String describeAccepted (const juce::AudioProcessorParameterWithID& parameter)
{
    if (parameter.isDiscrete() || parameter.isBoolean())
    {
        const auto states = parameter.getAllValueStrings();
        if (! states.isEmpty())
            return "one of " + states.joinIntoString (", ");
    }
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        auto unit = unitOf (parameter).trimEnd();
        // A bare label such as "Hz" gets a space in front, so it does not run into the upper
        // limit; "%" stays attached to the number.
        if (unit.isNotEmpty() && ! unit.startsWith (" ") && ! unit.startsWith ("%"))
            unit = " " + unit;
        return "a number from " + juce::String (range.start) + " to " + juce::String (range.end) + unit;
    }
    return "one of its texts";
}
} // namespace

juce::Result ParameterAssignment::resolve (juce::AudioProcessor& processor, const juce::String& id,
                                           const juce::String& valueText, ParameterAssignment& result)
{
    auto* parameter = findParameter (processor, id);
    // A host parameter with this id wins: the registry is asked only when none was found.
    if (auto* corvaneProcessor = dynamic_cast<corvane::CorvanePluginProcessor*> (&processor); parameter == nullptr && corvaneProcessor != nullptr)
    {
        auto& registry = corvaneProcessor->getPresetManager().getRegistry();
        // Only settings the processing acts on: the editor's own hidden values (help) stay out of reach.
        if (registry.isRegistered (id) && registry.getParamData (id).onValueChanged)
            return resolveHidden (registry, id, valueText, result);
    }
    if (parameter == nullptr)
        return juce::Result::fail ("unknown parameter '" + id + "' (" + listParameterIds (processor) + ")");

    const auto rejected = [&] (const juce::String& why)
    {
        return juce::Result::fail ("cannot set " + id + " to '" + valueText + "': " + why
                                   + "; expected " + describeAccepted (*parameter));
    };

    if (const auto plain = parsePlainValue (valueText, unitOf (*parameter)))
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            return rejected ("this parameter takes only its texts");

        const auto& range = ranged->getNormalisableRange();
        // The limits are floats, so a decimal typed exactly at a limit can land slightly outside.
        // The slack is a millionth of the span, 0.00012 for a range of -60 to 60, and the value is
        // clamped back into the range before it is converted.
        const double tolerance = 1.0e-6 * std::abs (double (range.end) - double (range.start));
        if (*plain < range.start - tolerance || *plain > range.end + tolerance)
            return rejected ("out of range");
        // A stepped parameter accepts 2 but refuses 2.5 instead of rounding it to a neighbouring
        // state. The small slack absorbs floating-point error.
        if ((parameter->isDiscrete() || parameter->isBoolean()) && std::abs (*plain - std::round (*plain)) > 1.0e-9)
            return rejected ("not a whole number");

        result.parameter = parameter;
        result.normalisedValue = juce::jlimit (0.0f, 1.0f, ranged->convertTo0to1 ((float) juce::jlimit (double (range.start), double (range.end), *plain)));
        return juce::Result::ok();
    }

    // Texts are matched against what the parameter itself shows, never handed to its text parser:
    // parsers fall back to a default (or assert) for text they do not know, which must not pass silently.
    const auto text = valueText.trim();
    const bool discrete = parameter->isDiscrete() || parameter->isBoolean();
    const int states = discrete ? juce::jmax (2, parameter->getNumSteps()) : 2;   // a continuous one: its two ends ("-Inf")
    for (int state = 0; state < states; ++state)
    {
        // The states are spread evenly over 0 to 1, so three of them give 0, 0.5 and 1. The
        // minimum of two states keeps the divisor above zero.
        const float candidate = (float) state / (float) (states - 1);
        if (parameter->getText (candidate, 1024).trim().equalsIgnoreCase (text))
        {
            result.parameter = parameter;
            result.normalisedValue = candidate;
            return juce::Result::ok();
        }
    }
    return rejected ("not a value of this parameter");
}

juce::Result ParameterAssignment::resolveHidden (corvane::ParameterManager& registry, const juce::String& id,
                                                 const juce::String& valueText, ParameterAssignment& result)
{
    using Type = corvane::ParameterManager::ParamType;
    const auto& data = registry.getParamData (id);
    const bool discrete = data.type != Type::Float;
    // A choice is set by its index, so three choices give 0 to 2 in steps of 1. The lower bound of
    // 0 keeps an empty list from producing a negative end.
    const auto range = data.type == Type::Choice ? juce::NormalisableRange<float> (0.0f, static_cast<float> (juce::jmax (0, data.choices.size() - 1)), 1.0f)
                     : data.type == Type::Bool   ? juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f)
                                                 : data.range;
    const auto textOf = [&] (float v)
    {
        return data.type == Type::Bool ? data.boolToText (v >= 0.5f, 1024)
             : data.type == Type::Float ? data.floatToText (v, 1024) : data.intToText (juce::roundToInt (v), 1024);
    };
    // The one place in this method that writes `result`, so any failure leaves it untouched.
    // `apply` recognises a hidden setting by the registry pointer stored here.
    const auto accept = [&] (float plain)
    {
        result.parameter = nullptr;
        result.hiddenRegistry = &registry;
        result.hiddenId = id;
        result.hiddenValue = plain;
        return juce::Result::ok();
    };

    // The limits are exact here, with no slack as for host parameters. A number that does not fit
    // is not refused at once: it goes on to the text comparison, because a discrete setting may
    // show a number as its text.
    if (const auto plain = parsePlainValue (valueText, data.label))
        if (*plain >= range.start && *plain <= range.end && (! discrete || *plain == std::round (*plain)))
            return accept (static_cast<float> (*plain));
    if (discrete)
        for (float v = range.start; v <= range.end; v += 1.0f)
            if (textOf (v).trim().equalsIgnoreCase (valueText.trim()))
                return accept (v);

    juce::StringArray accepted;
    if (discrete)
        for (float v = range.start; v <= range.end; v += 1.0f)
            accepted.add (textOf (v));
    return juce::Result::fail ("cannot set " + id + " to '" + valueText + "': not a value of this setting; expected "
                               + (discrete ? "one of " + accepted.joinIntoString (", ")
                                           : "a number from " + juce::String (range.start) + " to " + juce::String (range.end)));
}

void ParameterAssignment::apply() const
{
    // The registry pointer picks the route. A hidden value is stored in plain units, whereas a
    // host parameter takes the normalised 0 to 1.
    if (hiddenRegistry != nullptr)
    {
        hiddenRegistry->setValue (hiddenId, hiddenValue);
        return;
    }
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (normalisedValue);
}
} // namespace plumora::render
