/*
 * Sends the value text on entry and on changes while hovered; a repeating timer started on entry
 * sends the caption and stops at the first tick that finds the pointer gone.
 */
#include "ControlAttachedLabelEmitter.h"

namespace corvane
{
ControlAttachedLabelEmitter::ControlAttachedLabelEmitter (juce::String c, float delayMs)
    : revertDelayMs (delayMs), caption (std::move (c)), currentText (caption)
{
}

void ControlAttachedLabelEmitter::pointerEntered()
{
    hover = true;
    send (currentText);
    // Entering again restarts the full delay, so a pending revert is put off.
    startTimer (juce::jmax (1, juce::roundToInt (revertDelayMs)));
}

void ControlAttachedLabelEmitter::setCurrentText (const juce::String& text)
{
    currentText = text;
    if (hover)
        send (currentText);
}

void ControlAttachedLabelEmitter::send (const juce::String& text)
{
    // A copy, so a listener may remove itself while it is told.
    const auto current = listeners;
    for (auto* l : current)
        l->textChanged (text);
}

void ControlAttachedLabelEmitter::timerCallback()
{
    if (hover)
        return;
    stopTimer();
    send (caption);
}
} // namespace corvane
