#pragma once

namespace plumora::test
{
/** Runs the message loop of the calling (message) thread for about the given time, so posted
    callbacks and async updates are delivered. */
void pumpMessages (int milliseconds);
} // namespace plumora::test
