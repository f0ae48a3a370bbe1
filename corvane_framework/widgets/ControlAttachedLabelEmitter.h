#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The text source of a control's label: the caption while the pointer is away, the parameter's
    value text while it is over the control, falling back to the caption at most one revert delay
    after the pointer leaves. Message thread. */
class ControlAttachedLabelEmitter : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void textChanged (const juce::String& text) = 0;
    };

    explicit ControlAttachedLabelEmitter (juce::String caption, float revertDelayMs = 500.0f);

    void addListener (Listener* l) { listeners.push_back (l); }
    void removeListener (Listener* l) { listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end()); }

    /** The pointer entered the (enabled) control: shows the value text at once. */
    void pointerEntered();
    /** The pointer left: the caption returns at the next tick. */
    void pointerExited() noexcept { hover = false; }
    /** A new value text; shown at once while hovered, otherwise only stored. */
    void setCurrentText (const juce::String& text);

    const juce::String& getCurrentText() const noexcept { return currentText; }
    /** What a label shows now. */
    const juce::String& getShownText() const noexcept { return hover ? currentText : caption; }

private:
    void timerCallback() override;
    void send (const juce::String& text);

    float revertDelayMs;
    juce::String caption, currentText;
    bool hover = false;
    std::vector<Listener*> listeners;
};
} // namespace corvane
