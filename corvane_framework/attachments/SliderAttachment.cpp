/*
 * Makes a slider a two-way view of one parameter. The constructor copies texts, default and range
 * to the slider, then sets the current value, and only then listens for user changes. After that,
 * parameter changes arrive through setSliderValue and user changes leave through
 * sliderValueChanged, with settingFromParameter keeping the first from triggering the second.
 */
#include "SliderAttachment.h"

namespace corvane
{
SliderAttachment::SliderAttachment (ParameterManager& r, const juce::String& id, juce::Slider& s)
    : registry (r), parameterID (id), slider (s), attachment (r, id, [this] (float v) { setSliderValue (v); })
{
    const auto& data = registry.getParamData (parameterID);
    copyTextFunctions (data);
    // The default is in plain units, not 0..1. A double click restores it, and so does a single
    // click with alt held.
    slider.setDoubleClickReturnValue (true, static_cast<double> (data.defaultValue), juce::ModifierKeys::altModifier);
    copyRange (data);
    attachment.sendInitialUpdate();
    // setValue notifies only on a change, so this explicit call runs the slider's own hook even
    // when it already stood at the value.
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::copyTextFunctions (const ParameterManager::ParamData& data)
{
    // The functions read the registered description, so the slider shows the texts the host shows.
    const auto* d = &data;
    switch (data.type)
    {
        case ParameterManager::ParamType::Float:
            slider.valueFromTextFunction = [d] (const juce::String& t) { return static_cast<double> (d->textToFloat (t)); };
            slider.textFromValueFunction = [d] (double v) { return d->floatToText (static_cast<float> (v), 0); };
            break;
        case ParameterManager::ParamType::Choice:
            slider.valueFromTextFunction = [d] (const juce::String& t) { return static_cast<double> (d->textToInt (t)); };
            slider.textFromValueFunction = [d] (double v) { return d->intToText (static_cast<int> (v), 0); };
            break;
        case ParameterManager::ParamType::Bool:
            slider.valueFromTextFunction = [d] (const juce::String& t) { return d->textToBool (t) ? 1.0 : 0.0; };
            slider.textFromValueFunction = [d] (double v) { return d->boolToText (v != 0.0, 0); };
            break;
        // Int parameters keep the text functions the slider already has.
        case ParameterManager::ParamType::Int:
            break;
    }
}

void SliderAttachment::copyRange (const ParameterManager::ParamData& data)
{
    // The conversions run on a float copy of the parameter's range, so the slider snaps and skews
    // exactly as the parameter does, in the same precision.
    auto withEnds = [range = data.range] (double start, double end) mutable -> juce::NormalisableRange<float>&
    {
        // The slider passes its ends as doubles with each conversion; they are written into the
        // lambda's own float copy before it converts.
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return range;
    };

    // The 0..1 limit absorbs float rounding, which could put the proportion of an end value
    // slightly outside.
    juce::NormalisableRange<double> range (
        static_cast<double> (data.range.start), static_cast<double> (data.range.end),
        [withEnds] (double s, double e, double p) mutable { return static_cast<double> (withEnds (s, e).convertFrom0to1 (static_cast<float> (p))); },
        [withEnds] (double s, double e, double v) mutable { return juce::jlimit (0.0, 1.0, static_cast<double> (withEnds (s, e).convertTo0to1 (static_cast<float> (v)))); },
        [withEnds] (double s, double e, double v) mutable { return static_cast<double> (withEnds (s, e).snapToLegalValue (static_cast<float> (v))); });
    // The constructor taking functions receives only the ends, so step and skew are copied
    // separately, before the slider takes the range.
    range.interval = static_cast<double> (data.range.interval);
    range.skew = static_cast<double> (data.range.skew);
    range.symmetricSkew = data.range.symmetricSkew;
    slider.setNormalisableRange (range);
}

void SliderAttachment::setSliderValue (float plainValue)
{
    const auto previous = std::exchange (settingFromParameter, true);
    slider.setValue (static_cast<double> (plainValue), juce::sendNotificationSync);
    settingFromParameter = previous;
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (settingFromParameter)
        return;
    registry.setValue (parameterID, static_cast<float> (slider.getValue()));
}

void SliderAttachment::sliderDragStarted (juce::Slider*) { registry.beginChangeGesture (parameterID); }

void SliderAttachment::sliderDragEnded (juce::Slider*) { registry.endChangeGesture (parameterID); }
} // namespace corvane
