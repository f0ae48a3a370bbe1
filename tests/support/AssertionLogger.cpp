/*
 * Sorts log messages by JUCE's assertion prefix, so the failures depend on that exact wording.
 */
#include "AssertionLogger.h"

#include <gtest/gtest.h>

namespace plumora::test
{
void AssertionLogger::logMessage (const juce::String& message)
{
    if (message.startsWith ("JUCE Assertion failure"))
        ADD_FAILURE() << message;
    else
        std::fputs ((message + "\n").toRawUTF8(), stderr);
}
} // namespace plumora::test
