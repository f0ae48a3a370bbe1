#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pointer and key input for a window on the (virtual) display, delivered through its peer, so
    JUCE's own dispatch (mouse listeners, click counting, keyboard focus) runs as it does for a
    user. Positions are in the target's own coordinates. */
class WindowInput
{
public:
    /** window: a component on the desktop; it must outlive this object. */
    explicit WindowInput (juce::Component& window);

    /** A press and release of the given buttons at a point of target; a double click is two of
        them within the double-click time. Other clicks lie far apart in time, so never pair. */
    void click (juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Component& target, juce::Point<float> local);
    void press (juce::Component& target, juce::Point<float> local);
    void releaseAt (juce::Component& target, juce::Point<float> local);
    void moveTo (juce::Component& target, juce::Point<float> local);
    /** A key press delivered to the component with the keyboard focus. */
    void key (const juce::KeyPress& key);
    void type (const juce::String& text);

private:
    void send (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods);

    juce::Component& window;
    juce::int64 clockMs;
};
