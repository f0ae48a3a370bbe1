#pragma once

#include "ParameterManagerAttachment.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** Binds a toggle button to a switch parameter: the button is on while the value is above 0.5, and
    a click writes 1 or 0 inside one change gesture. Message thread; the button outlives it. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    /** Throws std::out_of_range for an unregistered ID. Sets the toggle state to the current value. */
    ButtonAttachment (ParameterManager& registry, const juce::String& parameterID, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;
    void setButtonState (float plainValue);

    ParameterManager& registry;
    const juce::String parameterID;
    juce::Button& button;
    ParameterManagerAttachment attachment;
    bool settingFromParameter = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonAttachment)
};
} // namespace corvane
