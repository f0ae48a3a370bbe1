/*
 * Couples a button and a parameter both ways; the shared settingFromParameter flag tells an update
 * coming from the parameter apart from a user's click.
 */
#include "ButtonAttachment.h"

namespace corvane
{
ButtonAttachment::ButtonAttachment (ParameterManager& r, const juce::String& id, juce::Button& b)
    : registry (r), parameterID (id), button (b), attachment (r, id, [this] (float v) { setButtonState (v); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::setButtonState (float plainValue)
{
    // setToggleState calls buttonClicked before it returns, so the flag must already be set or the
    // value would be written back.
    const auto previous = std::exchange (settingFromParameter, true);
    button.setToggleState (plainValue > 0.5f, juce::sendNotificationSync);
    settingFromParameter = previous;
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (settingFromParameter)
        return;
    registry.beginChangeGesture (parameterID);
    registry.setValue (parameterID, button.getToggleState() ? 1.0f : 0.0f);
    registry.endChangeGesture (parameterID);
}
} // namespace corvane
