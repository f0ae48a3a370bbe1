#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** Makes JUCE count the program as the foreground one when the user clicks into its windows.
    JUCE's popup menus close themselves within a tick while juce::Process::isForegroundProcess()
    is false, and on Linux that flag follows the focus events JUCE has seen, not the focus itself
    (Process::makeForegroundProcess does nothing there): when the flag has fallen behind, a menu
    opened by a click closes before it is seen. As a global mouse listener it brings the flag up to
    date on every press in the program's windows. Message thread. */
class ForegroundWindow : private juce::MouseListener
{
public:
    ForegroundWindow();
    ~ForegroundWindow() override;

    /** Gives the keyboard focus to the window of component when another window holds it, or, when
        the window holds it already, repeats the focus event JUCE missed. Nothing while the program
        is in the foreground. */
    static void claim (juce::Component& component);

private:
    void mouseDown (const juce::MouseEvent& e) override;

    JUCE_DECLARE_NON_COPYABLE (ForegroundWindow)
};
} // namespace corvane
