/*
 * Drives the JUCE message loop for a bounded time from test code.
 */
#include "MessagePump.h"
#include <juce_events/juce_events.h>

namespace plumora::test
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace plumora::test
