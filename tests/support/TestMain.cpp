#include <gtest/gtest.h>
#include "TemporaryUserFolders.h"
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>

namespace
{
/** Turns every JUCE assertion into a failure of the running test (JUCE only logs them). */
class AssertionLogger final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::fputs ((message + "\n").toRawUTF8(), stderr);
    }
};

/** Without a window manager, JUCE's first window raises X errors that would end the program. */
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);
    const plumora::test::TemporaryUserFolders userFolders; // before any processor looks for presets
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
