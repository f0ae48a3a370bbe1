/*
 * Runs JUCE's message loop in short slices on the calling thread. The waits for a posted marker
 * and for a probe timer each set a flag from a callback and leave the polling and the timeout to
 * pumpMessagesUntil.
 */
#include "MessagePump.h"
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

namespace plumora::test
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool deliverPostedMessages (int timeoutMs)
{
    // Shared ownership, because after a timeout the marker may still be delivered when this call
    // has already returned.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return delivered->load(); }, timeoutMs);
}

bool pumpMessagesPastTimer (int periodMs, int timeoutMs)
{
    struct Probe : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            fired = true;
        }
        bool fired = false;
    } probe;
    probe.startTimer (periodMs);
    return pumpMessagesUntil ([&probe] { return probe.fired; }, timeoutMs);
}
} // namespace plumora::test
