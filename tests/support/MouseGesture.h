#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plumora::test
{
/** Synthesises one pointer gesture on a component by calling its mouse handlers the way JUCE's
    dispatcher does (press, drags, release, and the double-click call after a multi-click release).
    Positions are in the component's own coordinates. No window or display is needed. */
class MouseGesture
{
public:
    explicit MouseGesture (juce::Component& target) : component (target) {}

    /** Press with the left button; clicks is the count of this press within its series. */
    void press (juce::Point<float> position, juce::ModifierKeys keys = {}, int clicks = 1);
    void drag (juce::Point<float> position, juce::ModifierKeys keys = {});
    /** Release; after a press with two or more clicks also calls mouseDoubleClick. */
    void release (juce::ModifierKeys keys = {});
    /** A whole click series of count presses at one position. */
    void clickSeries (juce::Point<float> position, int count, juce::ModifierKeys keys = {});
    void enter (juce::Point<float> position = {});
    void exit();

private:
    juce::MouseEvent make (juce::Point<float> position, juce::ModifierKeys mods) const;

    juce::Component& component;
    juce::Point<float> downPosition, lastPosition;
    juce::Time downTime;
    int clickCount = 1;
    bool dragged = false;
};
} // namespace plumora::test
