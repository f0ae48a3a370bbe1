#pragma once

#include "corvane_framework/params/ParameterManager.h"

namespace corvane
{
/** Links one registry parameter to a setter that runs on the message thread. Changes on other threads
    are coalesced: several before the next message-loop turn give one setter call with the newest value. */
class ParameterManagerAttachment : private ParameterManager::Listener,
                                   private juce::AsyncUpdater
{
public:
    /** Message thread; keeps its own copy of the ID. The setter is not called until the first
        change or sendInitialUpdate. Throws std::out_of_range for an unregistered ID. */
    ParameterManagerAttachment (ParameterManager& registry, const juce::String& parameterID, std::function<void (float)> setter);
    /** Message thread; after it returns the setter is never called again. */
    ~ParameterManagerAttachment() override;

    /** Hands the last value received (initially the registry's value) to the setter at once. */
    void sendInitialUpdate() { parameterChanged (parameterID, lastValue.load()); }

private:
    /** Any thread: stores the value; calls the setter at once on the message thread, else posts it. */
    void parameterChanged (const juce::String& id, float newValue) override;
    void handleAsyncUpdate() override;

    ParameterManager& registry;
    const juce::String parameterID;
    std::atomic<float> lastValue;
    std::function<void (float)> setter;

    JUCE_DECLARE_NON_COPYABLE (ParameterManagerAttachment)
};
} // namespace corvane
