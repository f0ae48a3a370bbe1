#include <gtest/gtest.h>
#include "AssertionLogger.h"
#include "TemporaryUserFolders.h"
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>

namespace
{
/** Without a window manager, JUCE's first window raises X errors that would end the program. */
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);
    const plumora::test::TemporaryUserFolders userFolders; // before any processor looks for presets
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    plumora::test::AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
