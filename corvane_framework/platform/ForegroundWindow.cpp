#include "ForegroundWindow.h"
#include <X11/Xlib.h>

namespace corvane
{
namespace
{
/** A connection of our own: JUCE's is internal. X window ids are the same on every connection. */
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}
} // namespace

ForegroundWindow::ForegroundWindow()
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

ForegroundWindow::~ForegroundWindow()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void ForegroundWindow::mouseDown (const juce::MouseEvent& e)
{
    claim (*e.eventComponent);
}

void ForegroundWindow::claim (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (juce::Process::isForegroundProcess() || peer == nullptr)
        return;
    if (! peer->isFocused())
    {
        peer->grabFocus(); // JUCE counts itself in the foreground once it has moved the focus
        return;
    }

    auto* connection = display();
    if (connection == nullptr)
        return;
    XEvent event {};
    event.xfocus.type = FocusIn;
    event.xfocus.display = connection;
    event.xfocus.window = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    XSendEvent (connection, event.xfocus.window, False, FocusChangeMask, &event);
    XFlush (connection);
}
} // namespace corvane
