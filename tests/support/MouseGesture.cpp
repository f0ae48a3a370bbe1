/*
 * Builds mouse events and hands them straight to the component's handlers. A press stores the
 * position, time and click count that later events of the gesture carry, so it must come before
 * drag and release.
 */
#include "MouseGesture.h"

namespace plumora::test
{
juce::MouseEvent MouseGesture::make (juce::Point<float> position, juce::ModifierKeys mods) const
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
                             downPosition, downTime, clickCount, dragged);
}

void MouseGesture::press (juce::Point<float> position, juce::ModifierKeys keys, int clicks)
{
    downPosition = lastPosition = position;
    downTime = juce::Time::getCurrentTime();
    clickCount = clicks;
    dragged = false;
    component.mouseDown (make (position, keys.withFlags (juce::ModifierKeys::leftButtonModifier)));
}

void MouseGesture::drag (juce::Point<float> position, juce::ModifierKeys keys)
{
    lastPosition = position;
    // Once set, this stays set until the next press: dragging back to the press point still counts
    // as a drag and suppresses the double click.
    dragged = dragged || position != downPosition;
    component.mouseDrag (make (position, keys.withFlags (juce::ModifierKeys::leftButtonModifier)));
}

void MouseGesture::release (juce::ModifierKeys keys)
{
    // The release happens where the pointer last was. The left button stays in the modifiers
    // because JUCE's mouseUp reports the button that was let go.
    const auto e = make (lastPosition, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    component.mouseUp (e);
    if (clickCount >= 2 && ! dragged)
        component.mouseDoubleClick (e);
}

void MouseGesture::clickSeries (juce::Point<float> position, int count, juce::ModifierKeys keys)
{
    for (int i = 1; i <= count; ++i)
    {
        // The click number rises with each press, so a count of 3 calls mouseDoubleClick after the
        // second and third releases.
        press (position, keys, i);
        release (keys);
    }
}

void MouseGesture::enter (juce::Point<float> position)
{
    lastPosition = position;
    component.mouseEnter (make (position, {}));
}

void MouseGesture::exit()
{
    component.mouseExit (make (lastPosition, {}));
}
} // namespace plumora::test
