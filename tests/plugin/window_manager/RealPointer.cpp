/*
 * Works the X server directly: it sends pointer events through XTest, moves the keyboard focus and
 * asks where windows are and what encloses them. RealPointer keeps one display connection and at
 * most one window of its own, while WindowManager runs a separate process and probes for it over a
 * short-lived connection. Requests are buffered by Xlib, so sync follows those whose effect is
 * needed at once.
 */
#include "RealPointer.h"
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace
{
bool windowManagerPresent (Display* display)
{
    // True asks for an existing atom only, so None means that nobody on this display has named the
    // property yet.
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                           &remaining, &data) == Success
                       && count == 1;
    if (data != nullptr)
        XFree (data);
    return found;
}
} // namespace

// The display stays null when no server answers; callers must check isConnected before using the
// other methods.
RealPointer::RealPointer() : display (XOpenDisplay (nullptr)) {}

RealPointer::~RealPointer()
{
    if (display == nullptr)
        return;
    if (other != 0)
        XDestroyWindow (display, other);
    XCloseDisplay (display);
}

void RealPointer::sync() const
{
    XSync (display, False);
}

void RealPointer::clickOn (juce::Component& target)
{
    const auto centre = target.getScreenBounds().getCentre();
    // X counts physical pixels while JUCE's screen bounds are logical, so they differ on a scaled
    // display.
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (centre);
    XTestFakeMotionEvent (display, DefaultScreen (display), physical.x, physical.y, CurrentTime);
    sync();
    // Lets the program handle the motion before the button goes down.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    sync();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    sync();
}

void RealPointer::focusOtherWindow()
{
    if (other == 0)
    {
        other = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 120, 80, 0, 0, 0);
        XMapWindow (display, other);
        sync();
        for (int i = 0; i < 100 && ! hasFocus (other); ++i)
        {
            XWindowAttributes attributes {};
            // X refuses focus for a window that isn't viewable, and mapping may wait for the
            // window manager, so this retries up to 100 times with 20 ms of pumping between tries.
            if (XGetWindowAttributes (display, other, &attributes) && attributes.map_state == IsViewable)
                XSetInputFocus (display, other, RevertToParent, CurrentTime);
            sync();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        return;
    }
    XSetInputFocus (display, other, RevertToParent, CurrentTime);
    sync();
}

juce::Point<int> RealPointer::screenPositionOf (unsigned long window) const
{
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y };
}

std::optional<unsigned long> RealPointer::parentOf (unsigned long window) const
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (! XQueryTree (display, window, &root, &parent, &children, &count))
        return std::nullopt;
    if (children != nullptr)
        XFree (children);
    return parent == root ? 0 : parent;
}

bool RealPointer::isFramed (unsigned long window) const
{
    // An unframed window hangs directly under the root, for which parentOf gives 0; a vanished
    // window also counts as unframed.
    return parentOf (window).value_or (0) != 0;
}

bool RealPointer::hasFocus (unsigned long window) const
{
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    // Climbs from the focused window towards the root. None and PointerRoot are special values,
    // not windows, and end the walk.
    while (focused != 0 && focused != PointerRoot)
    {
        if (focused == window)
            return true;
        focused = parentOf (focused).value_or (0);
    }
    return false;
}

WindowManager::WindowManager (const juce::String& program)
{
    // On a loaded machine the display may not take connections yet, and a manager that finds it
    // unusable exits: both are tried again until the manager owns the display or the time is up.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    Display* display = nullptr;
    while (! running && juce::Time::getMillisecondCounter() < deadline)
    {
        if (display == nullptr)
            display = XOpenDisplay (nullptr);
        if (! process.isRunning())
            process.start (program, 0);
        // A started process isn't enough: running turns true once the manager has announced itself
        // on the root window.
        running = display != nullptr && windowManagerPresent (display);
        if (! running)
            juce::Thread::sleep (20);
    }
    if (display != nullptr)
        XCloseDisplay (display);
}

WindowManager::~WindowManager()
{
    process.kill();
}
