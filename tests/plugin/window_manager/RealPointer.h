#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

struct _XDisplay;

/** The X server's own pointer and keyboard focus, moved through the XTest extension: events come
    from the server as a user's do, so the window manager sees them too (it raises and focuses a
    window on a click). Owns its own display connection. */
class RealPointer
{
public:
    RealPointer();
    ~RealPointer();

    bool isConnected() const noexcept { return display != nullptr; }
    /** Moves the pointer to the centre of target (global coordinates) and clicks the left button. */
    void clickOn (juce::Component& target);
    /** A plain X window of the display's own, mapped at the top left, to take the keyboard focus away. */
    void focusOtherWindow();
    /** Where the X server shows the top left of the given X window (an id): physical pixels. */
    juce::Point<int> screenPositionOf (unsigned long window) const;
    /** Whether a window manager has put the given X window (an id) into a frame of its own. */
    bool isFramed (unsigned long window) const;
    /** Whether the keyboard focus lies in the given X window (an id) or one of its children. */
    bool hasFocus (unsigned long window) const;

private:
    void sync() const;
    /** The parent of an X window, 0 for the root's children; nothing when the window is gone. */
    std::optional<unsigned long> parentOf (unsigned long window) const;

    _XDisplay* display = nullptr;
    unsigned long other = 0; // an X window id
};

/** Runs a window manager on the test's display for the life of the object, so windows are
    reparented, raised and focused on click as on a desktop. */
class WindowManager
{
public:
    /** Starts `program` (again if it exits) and waits until it has taken over the display (at most 20 s). */
    explicit WindowManager (const juce::String& program = "openbox");
    ~WindowManager();

    bool isRunning() const noexcept { return running; }

private:
    juce::ChildProcess process;
    bool running = false;
};
