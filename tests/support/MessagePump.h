#pragma once

#include <functional>

namespace plumora::test
{
/** Runs the message loop of the calling (message) thread for about the given time, so posted
    callbacks and async updates are delivered. */
void pumpMessages (int milliseconds);
/** Runs the message loop until condition holds or timeoutMs passes; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);
} // namespace plumora::test
