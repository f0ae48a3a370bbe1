/*
 * Probes the default X display once; the static keeps that first answer for the whole process.
 */
#include "Display.h"
#include <X11/Xlib.h>

namespace plumora::test
{
bool displayAvailable()
{
    static const bool available = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        XCloseDisplay (display);
        return true;
    }();
    return available;
}
} // namespace plumora::test
