#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** An invisible click catcher laid over the whole window while a popup panel is open: a press on it
    hides the catcher, then calls onClose. Paints nothing. Message thread. */
class WindowCloser : public juce::Component
{
public:
    WindowCloser() = default;
    std::function<void()> onClose;
    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowCloser)
};
} // namespace corvane
