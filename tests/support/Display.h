#pragma once

namespace plumora::test
{
/** Whether an X display can be opened ($DISPLAY names a running server). Without one, JUCE cannot
    make a window: a test that needs one skips instead of waiting for it forever. */
bool displayAvailable();

/** The message a test gives when it skips for want of a display. */
inline constexpr const char* noDisplayMessage = "no X display: run under scripts/with-display or xvfb-run (scripts/test does)";
} // namespace plumora::test
