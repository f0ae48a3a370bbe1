#pragma once

#include <juce_core/juce_core.h>

namespace plumora::test
{
/** Turns every JUCE assertion into a failure of the running test (JUCE only logs them); other messages go
    to stderr. Install it with juce::Logger::setCurrentLogger for the whole run. */
class AssertionLogger final : public juce::Logger
{
    void logMessage (const juce::String& message) override;
};
} // namespace plumora::test
