// The editor in a top-level window managed by a real window manager, clicked with the X server's
// own pointer: the settings menu must open on every click, whichever window had the keyboard focus.
#include <gtest/gtest.h>
#include "RealPointer.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

namespace
{
bool waitFor (const std::function<bool()>& condition, int timeoutMs) { return plumora::test::pumpMessagesUntil (condition, timeoutMs); }
} // namespace

TEST (SettingsMenuUnderAWindowManager, TheGearOpensTheMenuOnEveryClick)
{
    const WindowManager windowManager;
    ASSERT_TRUE (windowManager.isRunning()) << "openbox did not start (scripts/setup installs it)";
    RealPointer pointer;
    ASSERT_TRUE (pointer.isConnected());

    plumora::test::TemporaryFolder base;
    CorvaneAudioProcessor processor (corvane::PresetFolders::below (base.get(), "Plumora"));
    std::unique_ptr<CorvaneAudioProcessorEditor> editor (static_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    editor->setTopLeftPosition (200, 150);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    auto& content = editor->getContent();
    auto* gear = content.findChildWithID ("settings");
    ASSERT_NE (gear, nullptr);
    const auto window = reinterpret_cast<unsigned long> (editor->getPeer()->getNativeHandle());
    // Clicks are aimed where JUCE thinks the gear is: once the frame is up, JUCE must have caught up.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    ASSERT_TRUE (waitFor ([&] { return gear->isShowing() && pointer.isFramed (window); }, 10000)) << "the manager framed the window";
    auto juceAgrees = [&] { return displays.logicalToPhysical (editor->getScreenPosition()) == pointer.screenPositionOf (window); };
    // JUCE reads the window's place back from the server when a configure event arrives; on a loaded
    // machine the read can come before the manager's last move, and nothing else arrives to correct
    // it. Moving the window makes the manager place it (and tell JUCE) once more.
    for (int move = 1; move <= 5 && ! waitFor (juceAgrees, 2000); ++move)
        editor->setTopLeftPosition (200 + 10 * (move % 2), 150);
    ASSERT_TRUE (juceAgrees()) << "JUCE at " << displays.logicalToPhysical (editor->getScreenPosition()).toString() << ", X at "
                               << pointer.screenPositionOf (window).toString();

    for (int click = 0; click < 10; ++click)
    {
        // Every other click comes while another window has the keyboard focus.
        const bool focusElsewhere = click % 2 == 1;
        if (focusElsewhere)
        {
            pointer.focusOtherWindow();
            waitFor ([&] { return ! pointer.hasFocus (window); }, 1000);
        }
        pointer.clickOn (*gear);
        ASSERT_TRUE (waitFor ([&] { return content.isSettingsMenuOpen(); }, 10000)) << "click " << click;
        // The menu closes itself within a tick of its timer when it thinks the program lost the focus.
        waitFor ([] { return false; }, 400);
        EXPECT_TRUE (content.isSettingsMenuOpen()) << "click " << click << (focusElsewhere ? " (focus elsewhere)" : "") << ": the menu closed at once";
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitFor ([&] { return ! content.isSettingsMenuOpen(); }, 10000));
    }
    editor->removeFromDesktop();
}
