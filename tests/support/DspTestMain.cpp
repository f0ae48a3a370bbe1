// The main() of the DSP library's tests: no message thread, no display, only JUCE's core.
#include <gtest/gtest.h>
#include "AssertionLogger.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    plumora::test::AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
