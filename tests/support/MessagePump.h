#pragma once

namespace plumora::test
{
/** Runs the message loop of the calling (message) thread for about the given time, so posted
    callbacks and async updates are delivered. */
void pumpMessages (int milliseconds);

/** Runs the message loop until every message posted before the call has been delivered (messages
    are delivered in order, so it waits for a marker posted behind them); gives up after
    timeoutMilliseconds and returns false then. */
bool deliverPostedMessages (int timeoutMilliseconds = 10000);
} // namespace plumora::test
