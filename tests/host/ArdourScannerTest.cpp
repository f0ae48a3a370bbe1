// Ardour indexes a VST3 bundle with a scanner process of its own before it offers the plug-in; the
// scanner resets the processor without preparing it first. Debian's Ardour 7 (installed by
// scripts/setup) runs here on the built bundle.
#include "support/TemporaryFolder.h"
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

TEST (ArdourScanner, ListsTheVst3)
{
    const juce::File scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
    if (! scanner.existsAsFile())
        GTEST_SKIP() << "Ardour 7 is not installed (scripts/setup installs Debian's ardour)";

    // The scanner writes its cache below $HOME and loads Ardour's libraries from its own folder.
    const plumora::test::TemporaryFolder home;
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "env", "HOME=" + home.get().getFullPathName(), "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                                    scanner.getFullPathName(), "--force", "--verbose", PLUMORA_VST3_BUNDLE }));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000)) << output;
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Found Plugin: Plumora")) << output;
}
