#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The pill-shaped button of the save and delete dialogs; its text is the button's name. A primary
    button is filled (black text), a secondary one only outlined (white text). Space clicks it.
    Message thread. */
class DialogButton : public juce::Button
{
public:
    DialogButton (const juce::String& label, bool isPrimary);

    /** Space clicks the button (asynchronously) and is consumed; every other key is passed on. */
    bool keyPressed (const juce::KeyPress& key) override;
    juce::MouseCursor getMouseCursor() override { return juce::MouseCursor::PointingHandCursor; }

    const bool isPrimary;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogButton)
};
} // namespace corvane
