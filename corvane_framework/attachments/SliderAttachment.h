#pragma once

#include "ParameterManagerAttachment.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** Binds a juce::Slider to a registry parameter: the slider maps values through the parameter's own
    range and texts, user changes are written inside change gestures, and parameter changes move the
    slider without being written back. Message thread; the slider outlives it. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    /** Throws std::out_of_range for an unregistered ID. Sets the slider to the current value. */
    SliderAttachment (ParameterManager& registry, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void setSliderValue (float plainValue);
    void copyTextFunctions (const ParameterManager::ParamData& data);
    void copyRange (const ParameterManager::ParamData& data);

    ParameterManager& registry;
    const juce::String parameterID;
    juce::Slider& slider;
    ParameterManagerAttachment attachment;
    bool settingFromParameter = false;

    JUCE_DECLARE_NON_COPYABLE (SliderAttachment)
};
} // namespace corvane
