#pragma once

#include <functional>

namespace plumora::test
{
/** Runs the message loop of the calling (message) thread for about the given time, so posted
    callbacks and async updates are delivered. */
void pumpMessages (int milliseconds);
/** Runs the message loop until condition holds or timeoutMs passes; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);
/** Runs the message loop until every message posted before the call has been delivered (messages
    are delivered in order, so it waits for a marker posted behind them); false after timeoutMs. */
bool deliverPostedMessages (int timeoutMs = 10000);
} // namespace plumora::test
