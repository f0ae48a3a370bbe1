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
bool deliverPostedMessages (int timeoutMilliseconds)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    for (int waited = 0; ! *delivered && waited < timeoutMilliseconds; waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return *delivered;
}
} // namespace plumora::test
