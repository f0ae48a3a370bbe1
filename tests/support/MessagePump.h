#pragma once

#include <functional>

namespace plumora::test
{
/** Runs the message loop of the calling (message) thread for about the given time, so posted
    callbacks and async updates are delivered. Right where a test checks that something does NOT
    happen; where it waits for something that will, use pumpMessagesUntil. */
void pumpMessages (int milliseconds);
/** Runs the message loop until condition holds or timeoutMs passes; returns the condition. The
    default is long enough for a loaded machine under a sanitizer, short enough for a real fault to
    fail in bounded time. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);
/** Runs the message loop until every message posted before the call has been delivered (messages
    are delivered in order, so it waits for a marker posted behind them); false after timeoutMs. */
bool deliverPostedMessages (int timeoutMs = 10000);
/** Runs the message loop until a timer of periodMs started now has fired. JUCE fires due timers in
    the order they fall due, so every timer started before the call with a period no longer than
    periodMs has fired by then, however late the machine runs them; false after timeoutMs. */
bool pumpMessagesPastTimer (int periodMs, int timeoutMs = 5000);
} // namespace plumora::test
