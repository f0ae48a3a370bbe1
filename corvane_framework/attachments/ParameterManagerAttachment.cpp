/*
 * Passes a parameter's changes to the setter, directly on the message thread and through the
 * AsyncUpdater from other threads.
 */
#include "ParameterManagerAttachment.h"

namespace corvane
{
ParameterManagerAttachment::ParameterManagerAttachment (ParameterManager& r, const juce::String& id, std::function<void (float)> s)
    : registry (r), parameterID (id), lastValue (r.getValue (id)), setter (std::move (s))
{
    registry.addListener (parameterID, this);
}

ParameterManagerAttachment::~ParameterManagerAttachment()
{
    // Unregistering comes first: a change arriving after the cancel could otherwise post a new
    // update to a dying object.
    registry.removeListener (parameterID, this);
    cancelPendingUpdate();
}

void ParameterManagerAttachment::parameterChanged (const juce::String&, float newValue)
{
    lastValue.store (newValue);
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ParameterManagerAttachment::handleAsyncUpdate()
{
    if (setter)
        setter (lastValue.load());
}
} // namespace corvane
