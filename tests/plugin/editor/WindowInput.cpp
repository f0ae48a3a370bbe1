/*
 * Turns moves, clicks and keys into events on the window's peer, stamped with a clock of its own.
 * The clock starts at the current time and then advances by fixed steps, so click counting doesn't
 * depend on how fast the test runs. A button goes down or up when the modifiers differ from those
 * of the event before.
 */
#include "WindowInput.h"

WindowInput::WindowInput (juce::Component& w) : window (w), clockMs (juce::Time::currentTimeMillis()) {}

void WindowInput::send (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods)
{
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window.getLocalPoint (&target, local), mods,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clockMs);
}

void WindowInput::moveTo (juce::Component& target, juce::Point<float> local)
{
    clockMs += 20;
    send (target, local, {});
}

void WindowInput::press (juce::Component& target, juce::Point<float> local)
{
    clockMs += 1000;
    send (target, local, {});
    // The button stays down until releaseAt or another event without buttons.
    send (target, local, juce::ModifierKeys::leftButtonModifier);
}

void WindowInput::releaseAt (juce::Component& target, juce::Point<float> local)
{
    clockMs += 20;
    // Still held on arrival, so the target sees a drag to this point before the release.
    send (target, local, juce::ModifierKeys::leftButtonModifier);
    send (target, local, {});
}

void WindowInput::click (juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons)
{
    clockMs += 1000; // far from the last click: never a double click
    send (target, local, {});
    send (target, local, buttons);
    clockMs += 20;
    send (target, local, {});
}

void WindowInput::doubleClick (juce::Component& target, juce::Point<float> local)
{
    click (target, local);
    // The second press comes 80 ms after the first: 20 ms held plus these 60.
    clockMs += 60;
    send (target, local, juce::ModifierKeys::leftButtonModifier);
    clockMs += 20;
    send (target, local, {});
}

void WindowInput::key (const juce::KeyPress& k)
{
    window.getPeer()->handleKeyPress (k);
}

void WindowInput::type (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        window.getPeer()->handleKeyPress (static_cast<int> (c), c);
    }
}
